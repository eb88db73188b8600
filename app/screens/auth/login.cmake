# The sign-in / create-account screen and the legal documents dialog it opens,
# and the pieces the sign-in, reset and change pages share (paths relative to
# app/).
list(APPEND VELMORA_APP_SOURCES
  screens/auth/login_screen.h screens/auth/login_screen.cpp
  widgets/legal_dialog.h widgets/legal_dialog.cpp)
list(APPEND VELMORA_APP_QML
  screens/auth/LoginScreen.qml
  screens/auth/LoginBrandPanel.qml
  screens/auth/LoginForm.qml
  screens/auth/TermsCheckbox.qml
  screens/auth/VisibilityToggle.qml
  screens/auth/IconBadge.qml
  widgets/LegalDialog.qml)
