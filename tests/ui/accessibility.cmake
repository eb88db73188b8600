# The real client's accessibility tree read through AT-SPI, as a screen reader
# would: the sign-in screen and the workspace shell have named controls, and a
# user can sign in, open the account menu and sign out by those names. It runs
# the client on a private Xvfb display (without xvfb-run: on the current one,
# skipping when there is none), so no other window can take its clicks. It
# starts the programs itself, hence a plain CTest test.
if(TARGET velmora AND TARGET velmora-service)
  add_test(NAME accessibility_tree
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/ui/accessibility_check.py
      --client $<TARGET_FILE:velmora> --service $<TARGET_FILE:velmora-service>)
  set_tests_properties(accessibility_tree PROPERTIES
    LABELS e2e TIMEOUT 900 SKIP_RETURN_CODE 77 ENVIRONMENT "QTWEBENGINE_DISABLE_SANDBOX=1")
endif()
