velmora_add_test(NAME http_client LABEL integration SOURCES integration/http_client_test.cpp)
# One call through HttpClient, for the reply probes under tests/probes/.
qt_add_executable(http_probe_client ${CMAKE_CURRENT_SOURCE_DIR}/probes/http_probe_client.cpp)
target_link_libraries(http_probe_client PRIVATE velmora_app)
