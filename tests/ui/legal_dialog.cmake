velmora_add_test(NAME legal_dialog_ui_test LABEL ui SOURCES ui/legal_dialog_ui_test.cpp)
