# The oldest macOS the client runs on. Included before project(), where CMake
# reads it.
set(CMAKE_OSX_DEPLOYMENT_TARGET "10.15" CACHE STRING "Oldest macOS version the client runs on")
