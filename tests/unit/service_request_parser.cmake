# The reference service's request reader, on its own.
if(TARGET velmora_service_core)
  velmora_add_test(NAME service_request_parser LABEL unit
    SOURCES unit/service_request_parser_test.cpp LIBS velmora_service_core)
endif()
