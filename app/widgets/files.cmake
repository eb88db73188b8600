# Files of app/widgets (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  widgets/copy_feedback.h widgets/copy_feedback.cpp
  widgets/pager.h widgets/pager.cpp)
list(APPEND VELMORA_APP_QML
  widgets/StatCard.qml
  widgets/SectionHeader.qml
  widgets/StatusBadge.qml
  widgets/EmptyState.qml
  widgets/PrimaryButton.qml
  widgets/CopyField.qml
  widgets/FocusInView.qml
  widgets/TruncatedText.qml
  widgets/Pager.qml)
