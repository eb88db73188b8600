# The reference service's payment creation and confirmation rules.
if(TARGET velmora_service_testkit)
  velmora_add_test(NAME service_payments LABEL integration
    SOURCES integration/service_payments_test.cpp LIBS velmora_service_testkit)
endif()
