# The workspace shell: the frame around the signed-in pages (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  screens/shell/main_shell.h screens/shell/main_shell.cpp)
list(APPEND VELMORA_APP_QML
  screens/shell/MainShell.qml)
