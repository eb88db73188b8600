# The camera picker in a real web view under Chromium's fake camera. The
# permission prompt reaches the view's own handler (no fake media UI), so the
# grant to the page's origin is part of what is tested.
velmora_add_test(NAME camera_capture_web_test LABEL ui SOURCES ui/camera_capture_web_test.cpp WEB TIMEOUT 180)
target_compile_definitions(camera_capture_web_test PRIVATE
  VELMORA_CAMERA_HOST_QML="${CMAKE_CURRENT_LIST_DIR}/camera_capture_host.qml")
# The same without any camera (no fake device): the picker says so.
add_test(NAME camera_capture_web_nocamera_test
  COMMAND ${VELMORA_OWN_DISPLAY} $<TARGET_FILE:camera_capture_web_test> noCamera)
set_tests_properties(camera_capture_web_nocamera_test PROPERTIES LABELS ui TIMEOUT 180 ENVIRONMENT
  "QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --no-first-run --disable-background-networking --disable-component-update --disable-sync;VELMORA_TESTING=1")
