# The payment proof upload of ApiService (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  services/api_service_proof.cpp)
