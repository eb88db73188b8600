# The camera picker: a photo from the user's camera through the web engine
# (paths relative to app/). CameraCaptureView.qml holds the web view and is
# only loaded when the camera is asked for.
list(APPEND VELMORA_APP_SOURCES
  platform/camera_capture.h platform/camera_capture.cpp
  platform/camera_capture_devices.h platform/camera_capture_devices.cpp
  platform/web_profiles.h platform/web_profiles.cpp)
# The cameras the platform has, asked before the camera is first tried.
if(APPLE)
  list(APPEND VELMORA_APP_SOURCES platform/camera_capture_devices_macos.mm)
  set_source_files_properties(platform/camera_capture_devices_macos.mm PROPERTIES
    LANGUAGE CXX COMPILE_OPTIONS "-xobjective-c++;-fobjc-arc")
  cmake_language(DEFER CALL target_link_libraries velmora_app PUBLIC "-framework AVFoundation")
endif()
list(APPEND VELMORA_APP_QML
  platform/CameraCapturePicker.qml
  platform/CameraCaptureView.qml
  platform/PrivateWebProfile.qml)
list(APPEND VELMORA_APP_RESOURCES
  platform/camera_capture.html)
