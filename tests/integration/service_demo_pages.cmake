# The workspace pages' state objects against the reference service's demo data.
if(TARGET velmora_service_testkit)
  velmora_add_test(NAME service_demo_pages_test LABEL integration
    SOURCES integration/service_demo_pages_test.cpp LIBS velmora_service_testkit)
endif()
