# The payment proof dialog (paths relative to app/).
list(APPEND VELMORA_APP_QML
  screens/billing/PaymentProofDialog.qml)
