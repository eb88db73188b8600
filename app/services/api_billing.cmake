# ApiService's billing calls (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  services/api_service_billing.cpp)
