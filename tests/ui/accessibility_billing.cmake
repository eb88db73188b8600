# The billing page and its dialogs read through AT-SPI as a screen reader
# would: a pack bought against the reference service, the instructions', the
# proof dialog's and (after `velmora-service admin confirm`) the success
# dialog's figures read back by name. Starts its own programs: a plain CTest test.
if(TARGET velmora AND TARGET velmora-service)
  add_test(NAME accessibility_billing
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/ui/accessibility_billing_check.py
      --client $<TARGET_FILE:velmora> --service $<TARGET_FILE:velmora-service>)
  set_tests_properties(accessibility_billing PROPERTIES
    LABELS e2e TIMEOUT 900 SKIP_RETURN_CODE 77 ENVIRONMENT "QTWEBENGINE_DISABLE_SANDBOX=1")
endif()
