# Bundles the realtime SDK into assets/js/rt.js inside the build folder and
# embeds it in velmora_app as :/assets/js/rt.js. Included from app/ once the
# velmora_app target exists. Without npm and node the application is built
# without it (the relay server then answers 404 for /static/rt.js).
option(VELMORA_BUILD_RT_SDK "Bundle the realtime SDK with npm (assets/js/rt.js)" ON)
find_program(VELMORA_NPM_PROGRAM npm)
find_program(VELMORA_NODE_PROGRAM node)

if(NOT VELMORA_BUILD_RT_SDK)
  message(STATUS "Realtime SDK bundle: off (VELMORA_BUILD_RT_SDK)")
elseif(NOT VELMORA_NPM_PROGRAM OR NOT VELMORA_NODE_PROGRAM)
  message(STATUS "Realtime SDK bundle: npm or node not found, building without assets/js/rt.js")
else()
  set(_rt_src ${CMAKE_SOURCE_DIR}/web/rt-sdk)
  set(_rt_work ${CMAKE_BINARY_DIR}/web/rt-sdk)
  set(_rt_assets ${_rt_work}/out/assets)
  set(_rt_js ${_rt_assets}/js/rt.js)

  # npm works in a copy inside the build folder: node_modules and the bundle
  # never land in the source tree.
  foreach(_rt_file package.json package-lock.json build.mjs entry.js)
    configure_file(${_rt_src}/${_rt_file} ${_rt_work}/${_rt_file} COPYONLY)
  endforeach()

  add_custom_command(
    OUTPUT ${_rt_work}/node_modules/.package-lock.json
    COMMAND ${VELMORA_NPM_PROGRAM} ci --no-audit --no-fund --loglevel=error
    WORKING_DIRECTORY ${_rt_work}
    DEPENDS ${_rt_work}/package.json ${_rt_work}/package-lock.json
    COMMENT "Installing the realtime SDK (npm ci)"
    VERBATIM)
  add_custom_command(
    OUTPUT ${_rt_js}
    COMMAND ${VELMORA_NODE_PROGRAM} build.mjs ${_rt_js}
    WORKING_DIRECTORY ${_rt_work}
    DEPENDS ${_rt_work}/node_modules/.package-lock.json ${_rt_work}/build.mjs ${_rt_work}/entry.js
    COMMENT "Bundling the realtime SDK into assets/js/rt.js"
    VERBATIM)
  set_source_files_properties(${_rt_js} PROPERTIES GENERATED TRUE)
  qt_add_resources(velmora_app "velmora_rt_sdk"
    PREFIX /assets
    BASE ${_rt_assets}
    FILES ${_rt_js})
  message(STATUS "Realtime SDK bundle: ${_rt_js}")
endif()
