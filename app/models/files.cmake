list(APPEND VELMORA_APP_SOURCES
  models/json_fields.h models/json_fields.cpp
  models/maintenance_info.h models/maintenance_info.cpp
  models/user_profile.h models/user_profile.cpp)
