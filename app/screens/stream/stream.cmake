# The stream screen: one live stream from its token to its end.
list(APPEND VELMORA_APP_SOURCES
  screens/stream/camera_preferences.h screens/stream/camera_preferences.cpp
  screens/stream/realtime_stream_screen.h screens/stream/realtime_stream_screen.cpp)
# StreamWebView.qml holds the only WebEngineView: it is loaded on demand, once
# a stream page is shown, so nothing of Qt WebEngine loads before that (and no
# C++ here uses Qt WebEngine). Its profile is WebProfiles' private one.
list(APPEND VELMORA_APP_QML
  screens/stream/RealtimeStreamScreen.qml
  screens/stream/StreamWebView.qml)
