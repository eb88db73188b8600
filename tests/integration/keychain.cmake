# The keychain store runs twice: against a real Secret Service, and with no
# D-Bus session at all (the fallback).
qt_add_executable(keychain_token_store_test integration/keychain_token_store_test.cpp)
target_link_libraries(keychain_token_store_test PRIVATE velmora_test_support)
target_precompile_headers(keychain_token_store_test REUSE_FROM velmora_test_support)
velmora_moc_test_sources(keychain_token_store_test integration/keychain_token_store_test.cpp)
add_dependencies(velmora_tests_without_web keychain_token_store_test)
add_dependencies(velmora_tests keychain_token_store_test)
add_test(NAME keychain_token_store_test
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/with-keyring.sh $<TARGET_FILE:keychain_token_store_test> persistsAcrossRuns)
add_test(NAME keychain_fallback_test COMMAND keychain_token_store_test fallsBackToMemory)
set_tests_properties(keychain_token_store_test PROPERTIES LABELS integration TIMEOUT 60
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
set_tests_properties(keychain_fallback_test PROPERTIES LABELS integration TIMEOUT 60
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/velmora-bus;DISPLAY=")
# Over a keychain that fails on purpose (no D-Bus needed): sign-out after the
# fallback, and a removal the keyring refuses.
add_test(NAME keychain_sign_out_test
  COMMAND keychain_token_store_test signOutReachesTheKeychainAfterTheFallBack failedRemovalSignsOutForGood)
set_tests_properties(keychain_sign_out_test PROPERTIES LABELS integration TIMEOUT 60
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/velmora-bus;DISPLAY=")
