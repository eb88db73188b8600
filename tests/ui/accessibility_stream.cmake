# The stream page read through AT-SPI as a screen reader would: its web content
# is in the tree with word names, and a stream can be started, seen live and
# left by those names. It runs the client with the fake realtime SDK on a
# private Xvfb display (see accessibility.cmake), hence a plain CTest test.
if(TARGET velmora AND TARGET velmora-service)
  add_test(NAME accessibility_stream
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/ui/accessibility_stream_check.py
      --client $<TARGET_FILE:velmora> --service $<TARGET_FILE:velmora-service>
      --fake-sdk ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/fake_sdk/rt.js)
  set_tests_properties(accessibility_stream PROPERTIES
    LABELS e2e TIMEOUT 900 SKIP_RETURN_CODE 77 ENVIRONMENT "QTWEBENGINE_DISABLE_SANDBOX=1")
endif()
