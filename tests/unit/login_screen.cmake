velmora_add_test(NAME login_state_test LABEL unit SOURCES unit/login_state_test.cpp)
