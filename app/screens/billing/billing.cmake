# The billing page, its payment flow and the value calculator (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  screens/billing/billing_screen.h screens/billing/billing_screen.cpp
  screens/billing/payment_instructions.h screens/billing/payment_instructions.cpp
  screens/billing/credit_calculator.h screens/billing/credit_calculator.cpp
  screens/billing/decimal_text.h screens/billing/decimal_text.cpp)
list(APPEND VELMORA_APP_QML
  screens/billing/BillingScreen.qml
  screens/billing/CurrencyChip.qml
  screens/billing/PackCard.qml
  screens/billing/PaymentHistory.qml
  screens/billing/PaymentRow.qml
  screens/billing/PaymentActionChip.qml
  screens/billing/CreditCalculator.qml
  screens/billing/CalculatorField.qml
  screens/billing/PaymentLabel.qml
  screens/billing/PaymentInfoRow.qml
  screens/billing/PaymentInstructionsDialog.qml
  screens/billing/PaymentSuccessDialog.qml)
