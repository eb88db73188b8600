# The session's side of the request layer (paths relative to app/): the system
# keychain behind the token store, and the notices the layer gives the session.
list(APPEND VELMORA_APP_SOURCES
  services/keychain.h services/keychain.cpp
  services/api_notices.h)
