# The session-wide payment watcher: schedule and rules against the fake service.
velmora_add_test(NAME payment_watcher_test LABEL integration SOURCES integration/payment_watcher_test.cpp)
