velmora_add_test(NAME keyboard_clicks_view LABEL ui SOURCES ui/keyboard_clicks_view_test.cpp)
