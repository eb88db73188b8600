# Files of app/stream (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  stream/http_request_reader.h stream/http_request_reader.cpp
  stream/websocket_reader.h stream/websocket_reader.cpp
  stream/raw_frame.h stream/raw_frame.cpp
  stream/frame_encoder.h stream/frame_encoder.cpp
  stream/relay_listener.h stream/relay_listener.cpp
  stream/relay_server.h stream/relay_server.cpp
  stream/stream_page.h stream/stream_page.cpp
  stream/stream_bridge.h stream/stream_bridge.cpp)
list(APPEND VELMORA_APP_RESOURCES
  stream/stream_page.html
  stream/popout.html
  stream/relay_worker.js)
