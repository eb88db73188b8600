velmora_add_test(NAME date_display_test LABEL unit SOURCES unit/date_display_test.cpp)
