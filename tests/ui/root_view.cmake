velmora_add_test(NAME root_view_test LABEL ui SOURCES ui/root_view_test.cpp)
