# The playground: prepares and launches a live stream.
list(APPEND VELMORA_APP_SOURCES
  screens/playground/realtime_tab.h screens/playground/realtime_tab.cpp)
list(APPEND VELMORA_APP_QML
  screens/playground/PlaygroundScreen.qml)
list(APPEND VELMORA_APP_SOURCES
  screens/playground/session_face.h screens/playground/session_face.cpp)
