# The API key record (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  models/api_key_model.h models/api_key_model.cpp)
