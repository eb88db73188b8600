# The playground: prepares and launches a live stream.
list(APPEND VELMORA_APP_SOURCES
  screens/playground/realtime_tab.h screens/playground/realtime_tab.cpp)
list(APPEND VELMORA_APP_QML
  screens/playground/PlaygroundScreen.qml
  screens/playground/PlaygroundHeader.qml
  screens/playground/PanelHeader.qml
  screens/playground/LiveBadge.qml
  screens/playground/ConfigurationPanel.qml
  screens/playground/ModeCard.qml
  screens/playground/FaceUploader.qml
  screens/playground/FacePreview.qml
  screens/playground/FacePreviewAction.qml
  screens/playground/SessionCost.qml
  screens/playground/ResponsePanel.qml
  screens/playground/Steps.qml)
list(APPEND VELMORA_APP_SOURCES
  screens/playground/session_face.h screens/playground/session_face.cpp)
