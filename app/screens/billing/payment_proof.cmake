# The payment proof dialog (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  screens/billing/payment_proof_dialog.h screens/billing/payment_proof_dialog.cpp)
list(APPEND VELMORA_APP_QML
  screens/billing/PaymentProofDialog.qml
  screens/billing/ProofAttachmentBox.qml
  screens/billing/PreviewOverlayButton.qml
  screens/billing/ProofSourceSheet.qml
  screens/billing/ProofSourceEntry.qml
  screens/billing/ProofSuccessView.qml)
