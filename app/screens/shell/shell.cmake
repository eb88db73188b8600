# The workspace shell: the frame around the signed-in pages (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  screens/shell/main_shell.h screens/shell/main_shell.cpp)
list(APPEND VELMORA_APP_QML
  screens/shell/MainShell.qml
  screens/shell/Sidebar.qml
  screens/shell/SidebarBalanceCard.qml
  screens/shell/SidebarFooter.qml
  screens/shell/NavButton.qml
  screens/shell/TopBar.qml
  screens/shell/UserPill.qml
  screens/shell/UserMenu.qml
  screens/shell/UserMenuEntry.qml
  screens/shell/UserAvatar.qml
  screens/shell/PlanBadge.qml
  screens/shell/GoToBox.qml)
