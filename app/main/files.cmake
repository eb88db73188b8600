list(APPEND VELMORA_APP_SOURCES
  main/route_stack.h main/route_stack.cpp
  main/router.h main/router.cpp
  main/run_app.h main/run_app.cpp)
list(APPEND VELMORA_APP_QML
  main/VelmoraApp.qml
  main/SplashScreen.qml
  main/PlaceholderScreen.qml
  main/RouteErrorScreen.qml)
