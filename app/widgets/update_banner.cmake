# The sidebar's update notice (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  widgets/update_banner.h widgets/update_banner.cpp)
list(APPEND VELMORA_APP_QML
  widgets/UpdateBanner.qml)
