velmora_add_test(NAME relay_server LABEL integration SOURCES integration/relay_server_test.cpp TIMEOUT 120)
# The page's WebSocket is tried with Qt's own client as an independent peer.
find_package(Qt6 REQUIRED COMPONENTS WebSockets)
target_link_libraries(relay_server PRIVATE Qt6::WebSockets)
# The relay alone, for the load and memory probes under tests/probes/.
qt_add_executable(relay_probe_host ${CMAKE_CURRENT_SOURCE_DIR}/probes/relay_probe_host.cpp)
target_link_libraries(relay_probe_host PRIVATE velmora_app)
