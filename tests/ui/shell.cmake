velmora_add_test(NAME main_shell_view_test LABEL ui SOURCES ui/main_shell_view_test.cpp)
velmora_add_test(NAME change_password_view_test LABEL ui SOURCES ui/change_password_view_test.cpp)
velmora_add_test(NAME emoji_test LABEL ui SOURCES ui/emoji_test.cpp)
