# The release record of the update check (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  models/update_info.h models/update_info.cpp)
