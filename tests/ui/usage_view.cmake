velmora_add_test(NAME usage_view_test LABEL ui SOURCES ui/usage_view_test.cpp)
