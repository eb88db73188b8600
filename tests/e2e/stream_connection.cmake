# The live stream following its connection, in the real client against the
# reference service, with the fake SDK's hooks playing the realtime service.
if(TARGET velmora_service_testkit)
  velmora_add_test(NAME stream_connection_e2e LABEL e2e
    SOURCES e2e/stream_connection_e2e_test.cpp e2e/stream_e2e_support.h
    LIBS velmora_service_testkit WEB TIMEOUT 600)
  set_tests_properties(stream_connection_e2e PROPERTIES ENVIRONMENT
    "QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--use-fake-device-for-media-stream --disable-gpu --no-first-run --disable-background-networking --disable-component-update --disable-sync;VELMORA_TESTING=1;VELMORA_REALTIME_SDK=${CMAKE_CURRENT_SOURCE_DIR}/fixtures/fake_sdk/rt.js")
endif()
