# The API keys page (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  screens/keys/api_keys_screen.h screens/keys/api_keys_screen.cpp)
list(APPEND VELMORA_APP_QML
  screens/keys/ApiKeysScreen.qml
  screens/keys/KeyCard.qml
  screens/keys/NewKeyCard.qml
  screens/keys/CreateKeyDialog.qml
  screens/keys/RevokeKeyDialog.qml)
