velmora_add_test(NAME credit_display LABEL unit SOURCES unit/credit_display_test.cpp)
