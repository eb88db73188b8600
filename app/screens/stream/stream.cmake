# The stream screen: one live stream from its token to its end.
list(APPEND VELMORA_APP_SOURCES
  screens/stream/camera_preferences.h screens/stream/camera_preferences.cpp
  screens/stream/realtime_stream_screen.h screens/stream/realtime_stream_screen.cpp)
# StreamWebView.qml holds the only WebEngineView and StreamWebProfile.qml its
# profile: both are loaded on demand, once a stream page is shown, so nothing
# of Qt WebEngine loads before that (and no C++ here uses Qt WebEngine).
list(APPEND VELMORA_APP_QML
  screens/stream/RealtimeStreamScreen.qml
  screens/stream/StreamWebView.qml
  screens/stream/StreamWebProfile.qml)
set_source_files_properties(screens/stream/StreamWebProfile.qml PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
