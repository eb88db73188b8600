list(APPEND VELMORA_APP_SOURCES
  main/run_app.h main/run_app.cpp)
list(APPEND VELMORA_APP_QML
  main/VelmoraApp.qml)
