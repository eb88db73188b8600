# The stream token record (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  models/stream_token.h models/stream_token.cpp)
