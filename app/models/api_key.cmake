# The API key record (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  models/api_key.h models/api_key.cpp)
