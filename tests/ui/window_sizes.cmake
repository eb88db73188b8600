velmora_add_test(NAME window_sizes_test LABEL ui SOURCES ui/window_sizes_test.cpp TIMEOUT 300)
