# The password reset page (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  screens/auth/forgot_password_screen.h screens/auth/forgot_password_screen.cpp)
list(APPEND VELMORA_APP_QML
  screens/auth/ForgotPasswordScreen.qml
  screens/auth/ResetBrandPanel.qml
  screens/auth/ResetEmailStep.qml
  screens/auth/ResetCodeStep.qml
  screens/auth/ResetDoneStep.qml
  screens/auth/ResetStepTitle.qml)
