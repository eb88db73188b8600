# Scrolling a Flickable with the keyboard (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  widgets/keyboard_scroll.h widgets/keyboard_scroll.cpp)
