# Embeds the application assets into velmora_app under :/assets/...
set(_velmora_assets_dir ${CMAKE_SOURCE_DIR}/assets)
file(GLOB _velmora_asset_files
  ${_velmora_assets_dir}/images/*.png
  ${_velmora_assets_dir}/images/*.svg
  ${_velmora_assets_dir}/fonts/*.ttf
  ${_velmora_assets_dir}/fonts/*.otf)
if(_velmora_asset_files)
  qt_add_resources(velmora_app "velmora_assets"
    PREFIX /assets
    BASE ${_velmora_assets_dir}
    FILES ${_velmora_asset_files})
endif()
