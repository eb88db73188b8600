velmora_add_test(NAME shell_rules_test LABEL unit SOURCES unit/shell_rules_test.cpp)
velmora_add_test(NAME update_rules_test LABEL unit SOURCES unit/update_rules_test.cpp)
velmora_add_test(NAME change_password_rules_test LABEL unit SOURCES unit/change_password_rules_test.cpp)
