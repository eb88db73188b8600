velmora_add_test(NAME popout_e2e LABEL e2e SOURCES e2e/popout_e2e_test.cpp WEB TIMEOUT 240)
target_compile_definitions(popout_e2e PRIVATE
  VELMORA_POPOUT_HOST_QML="${CMAKE_CURRENT_SOURCE_DIR}/e2e/popout_host.qml"
  VELMORA_FAKE_SDK="${CMAKE_CURRENT_SOURCE_DIR}/fixtures/fake_sdk/rt.js")
