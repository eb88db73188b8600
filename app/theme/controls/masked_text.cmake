# The masked reading of password fields for screen readers (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  theme/controls/masked_text_accessible.h theme/controls/masked_text_accessible.cpp)
