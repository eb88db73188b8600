# Files of app/theme (paths relative to app/).
# utils/credit_display is listed here: it is part of the theme's display rules.
list(APPEND VELMORA_APP_SOURCES
  theme/palette.h theme/palette.cpp
  theme/status_style.h theme/status_style.cpp
  theme/fonts.h theme/fonts.cpp
  utils/credit_display.h utils/credit_display.cpp)
set_source_files_properties(theme/Theme.qml PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
list(APPEND VELMORA_APP_QML
  theme/Theme.qml
  theme/controls/AppIcon.qml
  theme/controls/AppSpinner.qml
  theme/controls/AppCard.qml
  theme/controls/FocusRing.qml
  theme/controls/AppTextButton.qml
  theme/controls/AppOutlinedButton.qml
  theme/controls/AppIconButton.qml
  theme/controls/AppCheckBox.qml
  theme/controls/AppTextField.qml
  theme/controls/InlineNotice.qml
  theme/controls/ErrorBanner.qml
  theme/controls/AppButtonBase.qml
  theme/controls/PagerButton.qml
  theme/controls/ScrollPage.qml
  theme/controls/AppDialog.qml
  theme/controls/AppToolTip.qml)
