velmora_add_test(NAME workspace_rules_test LABEL unit SOURCES unit/workspace_rules_test.cpp)
