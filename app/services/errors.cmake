# The request layer's result and error types and the one line a user sees for
# an error (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  services/api_result.h
  services/error_handler.h services/error_handler.cpp)
