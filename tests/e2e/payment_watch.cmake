# A payment watched across the client, end to end: the root view offscreen
# against the reference service on a database file, the operator's real
# `velmora-service admin confirm`, and a fake desktop notification service on
# a private D-Bus.
if(TARGET velmora_service_testkit)
  velmora_add_test(NAME payment_watch_e2e_test LABEL e2e TIMEOUT 300
    SOURCES e2e/payment_watch_e2e_test.cpp fixtures/fake_notifications.h fixtures/fake_notifications.cpp
    LIBS velmora_service_testkit)
  target_compile_definitions(payment_watch_e2e_test PRIVATE VELMORA_SERVICE_BINARY="$<TARGET_FILE:velmora-service>")
  add_dependencies(payment_watch_e2e_test velmora-service)
endif()
