velmora_add_test(NAME playground_view LABEL ui SOURCES ui/playground_view_test.cpp)
