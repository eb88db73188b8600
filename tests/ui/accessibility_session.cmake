# The session's screens read through AT-SPI as a screen reader reads them:
# password fields masked in the tree and in the events, the eye buttons named
# after their fields, and the maintenance card as labels. Like
# accessibility_tree, it starts the client and the service itself, on a
# private Xvfb display.
if(TARGET velmora AND TARGET velmora-service)
  add_test(NAME accessibility_session
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/ui/accessibility_session_check.py
      --client $<TARGET_FILE:velmora> --service $<TARGET_FILE:velmora-service>)
  set_tests_properties(accessibility_session PROPERTIES
    LABELS e2e TIMEOUT 900 SKIP_RETURN_CODE 77 ENVIRONMENT "QTWEBENGINE_DISABLE_SANDBOX=1")
endif()
