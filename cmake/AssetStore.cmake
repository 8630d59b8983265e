# The asset store: the packer (a program of the build machine) packs a folder of payloads into
# one store file, which is then linked into a target. The Windows build compiles the packer for
# the build machine as a project of its own.
include(ExternalProject)

if(WIN32)
  set(BS_ASSET_PACKER "${CMAKE_BINARY_DIR}/asset_packer/bs_asset_packer")
  ExternalProject_Add(bs_asset_packer_host
    SOURCE_DIR "${CMAKE_SOURCE_DIR}/tools/asset_packer"
    BINARY_DIR "${CMAKE_BINARY_DIR}/asset_packer"
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release ${BS_SUBBUILD_LAUNCHERS}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS "${BS_ASSET_PACKER}")
  set(BS_ASSET_PACKER_TARGET bs_asset_packer_host)
  # The store depends on the packer's file: its project's target runs on every build.
  set(BS_ASSET_PACKER_DEPENDS "${BS_ASSET_PACKER}")
else()
  add_executable(bs_asset_packer tools/asset_packer/asset_packer.cpp
                 patch/src/assets/asset_pack.cpp patch/src/assets/asset_tables.cpp)
  target_include_directories(bs_asset_packer PRIVATE "${CMAKE_SOURCE_DIR}/patch/src")
  target_link_libraries(bs_asset_packer PRIVATE ZLIB::ZLIB)
  set(BS_ASSET_PACKER $<TARGET_FILE:bs_asset_packer>)
  set(BS_ASSET_PACKER_TARGET bs_asset_packer)
  set(BS_ASSET_PACKER_DEPENDS bs_asset_packer)
endif()

# Packs `folder` into <build>/<name>.bin and links it into `target` as <symbol>_begin/_end.
function(bs_add_asset_store target name folder symbol)
  file(GLOB_RECURSE payloads CONFIGURE_DEPENDS "${folder}/*")
  set(store "${CMAKE_BINARY_DIR}/${name}.bin")
  add_custom_command(OUTPUT "${store}"
    COMMAND "${BS_ASSET_PACKER}" "${folder}" "${store}"
    DEPENDS ${BS_ASSET_PACKER_DEPENDS} ${payloads}
    COMMENT "Packing the asset store ${name}")
  add_custom_target(${name}_pack DEPENDS "${store}")
  add_dependencies(${name}_pack ${BS_ASSET_PACKER_TARGET})
  add_dependencies(${target} ${name}_pack)
  bs_embed_file(${target} ${symbol} "${store}")
endfunction()
