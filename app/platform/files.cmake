list(APPEND VELMORA_APP_SOURCES
  platform/clipboard.h platform/clipboard.cpp
  platform/lifecycle.h platform/lifecycle.cpp)
list(APPEND VELMORA_APP_SOURCES
  platform/image_file.h platform/image_file.cpp)
list(APPEND VELMORA_APP_QML
  platform/ImageFilePicker.qml)
