velmora_add_test(NAME stream_page_e2e LABEL e2e SOURCES e2e/stream_page_e2e_test.cpp WEB TIMEOUT 300)
target_compile_definitions(stream_page_e2e PRIVATE
  VELMORA_E2E_HOST_QML="${CMAKE_CURRENT_SOURCE_DIR}/e2e/stream_page_host.qml"
  VELMORA_FAKE_SDK="${CMAKE_CURRENT_SOURCE_DIR}/fixtures/fake_sdk/rt.js")
# The camera prompt must reach the web view's permission handler (the test
# refuses it once), so Chromium's fake media UI, which grants by itself, is left out.
set_tests_properties(stream_page_e2e PROPERTIES ENVIRONMENT
  "QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--use-fake-device-for-media-stream=device-count=2 --disable-gpu --no-first-run --disable-background-networking --disable-component-update --disable-sync;VELMORA_TESTING=1")
