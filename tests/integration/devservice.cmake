# The reference service's own tests: each starts the service in-process on
# 127.0.0.1 with an in-memory database and talks to it over real HTTP.
if(TARGET velmora_service_testkit)
  velmora_add_test(NAME service_accounts LABEL integration
    SOURCES integration/service_accounts_test.cpp LIBS velmora_service_testkit)
  velmora_add_test(NAME service_billing LABEL integration
    SOURCES integration/service_billing_test.cpp LIBS velmora_service_testkit)
  velmora_add_test(NAME service_stream LABEL integration
    SOURCES integration/service_stream_test.cpp LIBS velmora_service_testkit)
  velmora_add_test(NAME service_platform LABEL integration
    SOURCES integration/service_platform_test.cpp LIBS velmora_service_testkit)
  velmora_add_test(NAME service_admin LABEL integration
    SOURCES integration/service_admin_test.cpp LIBS velmora_service_testkit)
  # It also runs the real executable, serving and admin, on one database file.
  target_compile_definitions(service_admin PRIVATE VELMORA_SERVICE_BINARY="$<TARGET_FILE:velmora-service>")
  add_dependencies(service_admin velmora-service)
endif()
