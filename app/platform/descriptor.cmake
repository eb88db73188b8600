# Closing a descriptor without binding to the browser engine's close() (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  platform/descriptor.h platform/descriptor.cpp)
