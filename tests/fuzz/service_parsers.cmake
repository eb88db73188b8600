# libFuzzer targets for the reference service's request reader and multipart
# reader, built with clang only (like the request reader's target): a clang
# build builds them directly; any other compiler hands them to a small clang
# project of their own when clang++ is installed, and otherwise leaves them out.
#   build/tests/fuzz_service_request_parser tests/fuzz/service_parsers/corpus/request
#   build/tests/fuzz_service_multipart tests/fuzz/service_parsers/corpus/multipart
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  foreach(_target request_parser multipart)
    set(_source http_request_parser)
    if(_target STREQUAL "multipart")
      set(_source multipart_parser)
    endif()
    add_executable(fuzz_service_${_target}
      ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/service_${_target}_fuzz.cpp
      ${CMAKE_SOURCE_DIR}/devservice/${_source}.cpp)
    target_include_directories(fuzz_service_${_target} PRIVATE ${CMAKE_SOURCE_DIR}/devservice)
    target_compile_options(fuzz_service_${_target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(fuzz_service_${_target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_service_${_target} PRIVATE Qt6::Core)
  endforeach()
else()
  find_program(VELMORA_CLANGXX clang++)
  if(VELMORA_CLANGXX)
    include(ExternalProject)
    ExternalProject_Add(fuzz_service_parsers
      SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/service_parsers
      BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/fuzz_service_parsers-build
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
    message(STATUS "clang++ not found: the service parsers' fuzz targets are not built")
  endif()
endif()
