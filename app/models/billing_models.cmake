# The billing records (paths relative to app/).
list(APPEND VELMORA_APP_SOURCES
  models/credit_pack.h models/credit_pack.cpp
  models/payment.h models/payment.cpp)
