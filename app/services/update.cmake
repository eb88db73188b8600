# The update check (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  services/update_service.h services/update_service.cpp)
