# The camera picker: a photo from the user's camera through the web engine
# (paths relative to app/). CameraCaptureView.qml holds the web view and is
# only loaded when the camera is asked for.
list(APPEND VELMORA_APP_SOURCES
  platform/camera_capture.h platform/camera_capture.cpp
  platform/web_profiles.h platform/web_profiles.cpp)
list(APPEND VELMORA_APP_QML
  platform/CameraCapturePicker.qml
  platform/CameraCaptureView.qml
  platform/PrivateWebProfile.qml)
list(APPEND VELMORA_APP_RESOURCES
  platform/camera_capture.html)
