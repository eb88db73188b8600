# The stream screen: one live stream from its token to its end.
list(APPEND VELMORA_APP_SOURCES
  screens/stream/camera_preferences.h screens/stream/camera_preferences.cpp
  screens/stream/realtime_stream_screen.h screens/stream/realtime_stream_screen.cpp
  screens/stream/stream_web_profile.h screens/stream/stream_web_profile.cpp)
# StreamWebView.qml holds the only WebEngineView: it is loaded on demand, once
# a stream page is shown, so nothing of Qt WebEngine loads before that.
list(APPEND VELMORA_APP_QML
  screens/stream/RealtimeStreamScreen.qml
  screens/stream/StreamWebView.qml)
