# The macOS application bundle: Velmora.app with the executable "Velmora", its
# Info.plist (configured from Info.plist.in) and the icon in Contents/Resources.
# The deployment target is CMAKE_OSX_DEPLOYMENT_TARGET (set before project()).
# Entitlements are applied when the bundle is signed (README.md, "macOS bundle");
# the Xcode generator signs with them by itself.
set(VELMORA_BUNDLE_ID "app.velmora.client" CACHE STRING "macOS bundle identifier")
set(_velmora_macos_dir ${CMAKE_CURRENT_LIST_DIR})

# velmora_macos_bundle(<target> <icns file>)
function(velmora_macos_bundle target icns)
  set(VELMORA_BUNDLE_EXECUTABLE Velmora)
  get_filename_component(VELMORA_BUNDLE_ICON ${icns} NAME)
  set(_plist ${CMAKE_CURRENT_BINARY_DIR}/Info.plist)
  configure_file(${_velmora_macos_dir}/Info.plist.in ${_plist} @ONLY)
  set_source_files_properties(${icns} PROPERTIES MACOSX_PACKAGE_LOCATION Resources GENERATED TRUE)
  target_sources(${target} PRIVATE ${icns})
  set_target_properties(${target} PROPERTIES
    MACOSX_BUNDLE TRUE
    OUTPUT_NAME ${VELMORA_BUNDLE_EXECUTABLE}
    MACOSX_BUNDLE_INFO_PLIST ${_plist}
    XCODE_ATTRIBUTE_PRODUCT_BUNDLE_IDENTIFIER ${VELMORA_BUNDLE_ID}
    XCODE_ATTRIBUTE_CODE_SIGN_ENTITLEMENTS ${_velmora_macos_dir}/Velmora.entitlements
    XCODE_ATTRIBUTE_ENABLE_HARDENED_RUNTIME YES)
endfunction()
