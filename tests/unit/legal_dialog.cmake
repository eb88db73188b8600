velmora_add_test(NAME legal_documents_test LABEL unit SOURCES unit/legal_documents_test.cpp)
