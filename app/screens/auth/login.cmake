# The sign-in / create-account screen and the legal documents dialog it opens
# (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  screens/auth/login_screen.h screens/auth/login_screen.cpp
  widgets/legal_dialog.h widgets/legal_dialog.cpp)
list(APPEND VELMORA_APP_QML
  screens/auth/LoginScreen.qml
  widgets/LegalDialog.qml)
