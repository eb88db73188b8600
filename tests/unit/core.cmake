velmora_add_test(NAME models_test LABEL unit SOURCES unit/models_test.cpp)
velmora_add_test(NAME service_basics_test LABEL unit SOURCES unit/service_basics_test.cpp)
velmora_add_test(NAME router_test LABEL unit SOURCES unit/router_test.cpp)
