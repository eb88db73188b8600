# The small upper-case group label (paths relative to app/).
list(APPEND VELMORA_APP_QML
  widgets/OverlineText.qml)
