velmora_add_test(NAME billing_rules LABEL unit SOURCES unit/billing_rules_test.cpp)
