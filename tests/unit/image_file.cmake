velmora_add_test(NAME image_file_test LABEL unit SOURCES unit/image_file_test.cpp)
