# The client's logging categories, one per area (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  utils/logging.h utils/logging.cpp)
