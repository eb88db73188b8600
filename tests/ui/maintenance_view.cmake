velmora_add_test(NAME maintenance_view_test LABEL ui SOURCES ui/maintenance_view_test.cpp)
