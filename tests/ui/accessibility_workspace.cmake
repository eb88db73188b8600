# The workspace read through AT-SPI as a screen reader would, against the
# reference service: the top bar's balance, the pagers' names, a key's secret
# and the revoke question, the legal dialog's text and its keyboard scrolling.
# It starts the programs itself (on a private Xvfb display), hence a plain
# CTest test.
if(TARGET velmora AND TARGET velmora-service)
  add_test(NAME accessibility_workspace
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/ui/accessibility_workspace_check.py
      --client $<TARGET_FILE:velmora> --service $<TARGET_FILE:velmora-service>)
  set_tests_properties(accessibility_workspace PROPERTIES
    LABELS e2e TIMEOUT 900 SKIP_RETURN_CODE 77 ENVIRONMENT "QTWEBENGINE_DISABLE_SANDBOX=1")
endif()
