# The one date format of the client (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  utils/date_display.h utils/date_display.cpp)
