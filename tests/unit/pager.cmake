velmora_add_test(NAME pager_test LABEL unit SOURCES unit/pager_test.cpp)
