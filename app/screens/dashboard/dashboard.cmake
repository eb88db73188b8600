# The dashboard page (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  screens/dashboard/chart_scale.h screens/dashboard/chart_scale.cpp
  screens/dashboard/dashboard_screen.h screens/dashboard/dashboard_screen.cpp)
list(APPEND VELMORA_APP_QML
  screens/dashboard/DashboardScreen.qml
  screens/dashboard/BalanceCard.qml
  screens/dashboard/UsageChart.qml
  screens/dashboard/ActivityList.qml
  screens/dashboard/ActivityRow.qml)
