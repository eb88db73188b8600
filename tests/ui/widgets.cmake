velmora_add_test(NAME widgets LABEL ui SOURCES ui/widgets_test.cpp)
target_compile_definitions(widgets PRIVATE VELMORA_WIDGETS_GALLERY="${CMAKE_CURRENT_LIST_DIR}/widgets_gallery.qml")
