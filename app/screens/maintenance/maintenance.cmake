# The maintenance screen (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  screens/maintenance/maintenance_screen.h screens/maintenance/maintenance_screen.cpp)
list(APPEND VELMORA_APP_QML
  screens/maintenance/MaintenanceScreen.qml
  screens/maintenance/MaintenanceSchedule.qml
  screens/maintenance/MaintenanceCountdown.qml)
