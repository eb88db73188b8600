# Values placed in URL paths (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  services/url_path.h services/url_path.cpp)
