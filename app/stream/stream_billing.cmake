# The heartbeat billing of a live stream (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  stream/stream_billing.h stream/stream_billing.cpp)
