# Desktop notifications (paths relative to app/): the freedesktop service over
# D-Bus on Linux and other Unix desktops, the user notification centre on macOS.
list(APPEND VELMORA_APP_SOURCES
  platform/desktop_notifier.h platform/desktop_notifier.cpp)
if(APPLE)
  list(APPEND VELMORA_APP_SOURCES
    platform/desktop_notifier_macos.h platform/desktop_notifier_macos.mm)
  # Objective-C++ built by the C++ compiler: no extra language for the
  # targets that link the library.
  set_source_files_properties(platform/desktop_notifier_macos.mm PROPERTIES
    LANGUAGE CXX COMPILE_OPTIONS "-xobjective-c++;-fobjc-arc")
  # (The library target is made after every area list is read.)
  cmake_language(DEFER CALL target_link_libraries velmora_app PUBLIC
    "-framework Foundation" "-framework UserNotifications")
elseif(UNIX)
  find_package(Qt6 REQUIRED COMPONENTS DBus)
  list(APPEND VELMORA_APP_SOURCES
    platform/desktop_notifier_dbus.h platform/desktop_notifier_dbus.cpp)
  cmake_language(DEFER CALL target_link_libraries velmora_app PUBLIC Qt6::DBus)
endif()
