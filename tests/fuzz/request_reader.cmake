# libFuzzer target for the request reader, built with clang only. A clang build
# builds it directly; any other compiler hands it to a small clang project of
# its own when clang++ is installed, and otherwise leaves it out.
set(_fuzz_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/request_reader_fuzz.cpp
  ${CMAKE_SOURCE_DIR}/app/stream/http_request_reader.cpp)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(fuzz_request_reader ${_fuzz_sources})
  target_include_directories(fuzz_request_reader PRIVATE ${CMAKE_SOURCE_DIR}/app)
  target_compile_options(fuzz_request_reader PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_request_reader PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_request_reader PRIVATE Qt6::Core)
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
