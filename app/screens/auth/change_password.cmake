# The password change page of the workspace (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  screens/auth/change_password_screen.h screens/auth/change_password_screen.cpp)
list(APPEND VELMORA_APP_QML
  screens/auth/ChangePasswordScreen.qml
  screens/auth/ChangePasswordForm.qml
  screens/auth/PasswordChangedView.qml
  screens/auth/PasswordTip.qml)
