# libFuzzer targets for the relay's readers (the HTTP request reader and the
# WebSocket reader), built with clang only. A clang build builds them
# directly; any other compiler hands them to a small clang project of its own
# when clang++ is installed, and otherwise leaves them out.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(_fuzzed_request_reader ${CMAKE_SOURCE_DIR}/app/stream/http_request_reader.cpp)
  set(_fuzzed_websocket_reader ${CMAKE_SOURCE_DIR}/app/stream/websocket_reader.cpp)
  foreach(_reader request_reader websocket_reader)
    add_executable(fuzz_${_reader} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${_reader}_fuzz.cpp ${_fuzzed_${_reader}})
    target_include_directories(fuzz_${_reader} PRIVATE ${CMAKE_SOURCE_DIR}/app)
    target_compile_options(fuzz_${_reader} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(fuzz_${_reader} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_${_reader} PRIVATE Qt6::Core)
  endforeach()
else()
  find_program(VELMORA_CLANGXX clang++)
  if(VELMORA_CLANGXX)
    include(ExternalProject)
    ExternalProject_Add(fuzz_request_reader
      SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/request_reader
      BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/fuzz_request_reader-build
      CMAKE_ARGS
        -DCMAKE_CXX_COMPILER=${VELMORA_CLANGXX}
        -DCMAKE_BUILD_TYPE=RelWithDebInfo
        -DVELMORA_SOURCE_DIR=${CMAKE_SOURCE_DIR}
        -DQt6_DIR=${Qt6_DIR}
        -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}
      BUILD_ALWAYS TRUE
      INSTALL_COMMAND ""
      )
  else()
    message(STATUS "clang++ not found: the request reader fuzz target is not built")
  endif()
endif()
