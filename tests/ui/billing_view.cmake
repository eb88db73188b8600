velmora_add_test(NAME billing_view_test LABEL ui SOURCES ui/billing_view_test.cpp)
