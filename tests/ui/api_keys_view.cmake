velmora_add_test(NAME api_keys_view_test LABEL ui SOURCES ui/api_keys_view_test.cpp)
