velmora_add_test(NAME payment_proof_dialog_ui_test LABEL ui SOURCES ui/payment_proof_dialog_ui_test.cpp)
target_compile_definitions(payment_proof_dialog_ui_test PRIVATE
  VELMORA_PROOF_HOST_QML="${CMAKE_CURRENT_LIST_DIR}/payment_proof_host.qml")
