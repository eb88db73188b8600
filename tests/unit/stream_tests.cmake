velmora_add_test(NAME stream_request_reader LABEL unit SOURCES unit/stream_request_reader_test.cpp)
velmora_add_test(NAME stream_page LABEL unit SOURCES unit/stream_page_test.cpp)
