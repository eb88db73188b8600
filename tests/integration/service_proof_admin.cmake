if(TARGET velmora_service_testkit)
  velmora_add_test(NAME service_proof_admin LABEL integration
    SOURCES integration/service_proof_admin_test.cpp LIBS velmora_service_testkit)
endif()
