list(APPEND VELMORA_APP_SOURCES
  utils/api_result.h
  utils/error_handler.h utils/error_handler.cpp)
