velmora_add_test(NAME relay_server LABEL integration SOURCES integration/relay_server_test.cpp TIMEOUT 120)
