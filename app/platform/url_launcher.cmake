# Opening web addresses in the default browser (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  platform/url_launcher.h platform/url_launcher.cpp)
