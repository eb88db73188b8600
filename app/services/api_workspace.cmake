# The workspace pages' service calls (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  services/api_service_workspace.cpp)
