# The live stream's service calls.
list(APPEND VELMORA_APP_SOURCES
  services/api_service_stream.cpp)
