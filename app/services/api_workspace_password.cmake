# The password change call of the workspace (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  services/api_service_workspace_password.cpp)
