velmora_add_test(NAME dashboard_view_test LABEL ui SOURCES ui/dashboard_view_test.cpp)
