list(APPEND VELMORA_APP_SOURCES
  platform/clipboard.h platform/clipboard.cpp
  platform/lifecycle.h platform/lifecycle.cpp)
