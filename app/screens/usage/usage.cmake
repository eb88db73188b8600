# The usage history page (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  screens/usage/usage_screen.h screens/usage/usage_screen.cpp)
list(APPEND VELMORA_APP_QML
  screens/usage/UsageScreen.qml)
