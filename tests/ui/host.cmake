# The host program: the real entry point, watched from inside the application.
# host_test runs offscreen; host_web_test opens a web view and needs a display,
# like the other browser-engine tests (label e2e).
velmora_add_test(NAME host_test LABEL ui SOURCES ui/host_test.cpp ui/host_test_support.h)
velmora_add_test(NAME host_web_test LABEL e2e SOURCES ui/host_web_test.cpp ui/host_test_support.h WEB TIMEOUT 300)
