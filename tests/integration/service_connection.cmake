# The reference service's connection handling over real sockets; one case
# also runs the executable under a low descriptor limit.
if(TARGET velmora_service_testkit)
  velmora_add_test(NAME service_connection LABEL integration TIMEOUT 600
    SOURCES integration/service_connection_test.cpp LIBS velmora_service_testkit)
  target_compile_definitions(service_connection PRIVATE VELMORA_SERVICE_BINARY="$<TARGET_FILE:velmora-service>")
  add_dependencies(service_connection velmora-service)
endif()
