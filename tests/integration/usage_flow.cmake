velmora_add_test(NAME usage_flow_test LABEL integration SOURCES integration/usage_flow_test.cpp)
