velmora_add_test(NAME stream_screen_view LABEL ui SOURCES ui/stream_screen_view_test.cpp)
