velmora_add_test(NAME login_screen_ui_test LABEL ui SOURCES ui/login_screen_ui_test.cpp)
