# The shared snack bar and its queue (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  widgets/snack_queue.h widgets/snack_queue.cpp)
list(APPEND VELMORA_APP_QML
  widgets/SnackBar.qml)
