if(TARGET velmora_service_testkit)
  velmora_add_test(NAME stream_flow_e2e LABEL e2e SOURCES e2e/stream_flow_e2e_test.cpp e2e/stream_e2e_support.h
    LIBS velmora_service_testkit WEB TIMEOUT 300)
  # The fake SDK stands in for the bundled one (no network here); the relay's
  # page is granted the camera by the stream screen itself.
  set_tests_properties(stream_flow_e2e PROPERTIES ENVIRONMENT
    "QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--use-fake-device-for-media-stream --disable-gpu --no-first-run --disable-background-networking --disable-component-update --disable-sync;VELMORA_TESTING=1;VELMORA_REALTIME_SDK=${CMAKE_CURRENT_SOURCE_DIR}/fixtures/fake_sdk/rt.js")
endif()
