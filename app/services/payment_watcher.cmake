# The session-wide payment watcher and what it tells the user (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  services/payment_watcher.h services/payment_watcher.cpp
  services/payment_watcher_notices.h services/payment_watcher_notices.cpp)
