# Images dropped on the client, and where the image dialogs open (paths
# relative to app/).
list(APPEND VELMORA_APP_SOURCES
  platform/image_drop.h platform/image_drop.cpp
  platform/picker_folder.h platform/picker_folder.cpp)
list(APPEND VELMORA_APP_QML
  platform/ImageDropArea.qml)
