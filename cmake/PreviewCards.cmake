# The window's pictures and the program's icon: the card generator (tools/preview_cards, a program of the build machine,
# built in both trees as a project of its own) makes every picture of the picture tables into one
# pack, which is linked into the program as bs_preview_pictures_begin/_end.
include(ExternalProject)

set(BS_PREVIEW_CARDS "${CMAKE_BINARY_DIR}/preview_cards/bs_preview_cards")
ExternalProject_Add(bs_preview_cards_host
  SOURCE_DIR "${CMAKE_SOURCE_DIR}/tools/preview_cards"
  BINARY_DIR "${CMAKE_BINARY_DIR}/preview_cards"
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release ${BS_SUBBUILD_LAUNCHERS}
  INSTALL_COMMAND ""
  # The sub-build decides itself whether a source changed; an unchanged generator keeps its time stamp.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS "${BS_PREVIEW_CARDS}")

set(BS_PREVIEW_PICTURES "${CMAKE_BINARY_DIR}/preview_pictures.bin")
set(BS_PROGRAM_ICON "${CMAKE_BINARY_DIR}/brisca_spindle.ico")
# The pictures depend on the generator's file, not on its project's target: that target runs on
# every build, and a dependency on it would make the pictures, and so relink the program, each time.
add_custom_command(OUTPUT "${BS_PREVIEW_PICTURES}" "${BS_PROGRAM_ICON}"
  COMMAND "${BS_PREVIEW_CARDS}" "${BS_PREVIEW_PICTURES}" "${BS_PROGRAM_ICON}"
  DEPENDS "${BS_PREVIEW_CARDS}"
  COMMENT "Making the preview pictures")
add_custom_target(preview_pictures_pack DEPENDS "${BS_PREVIEW_PICTURES}")
add_dependencies(preview_pictures_pack bs_preview_cards_host)

function(bs_embed_preview_pictures target)
  add_dependencies(${target} preview_pictures_pack)
  bs_embed_file(${target} bs_preview_pictures "${BS_PREVIEW_PICTURES}")
endfunction()

# The program's icon (the emblem) as its icon resource 1, which the window class shows.
function(bs_add_program_icon target)
  set(rc "${CMAKE_BINARY_DIR}/brisca_spindle_icon.rc")
  # Written only when its text changes, so that configuring again recompiles nothing.
  file(CONFIGURE OUTPUT "${rc}" CONTENT "1 ICON \"${BS_PROGRAM_ICON}\"\n")
  target_sources(${target} PRIVATE "${rc}")
  set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS "${BS_PROGRAM_ICON}")
  add_dependencies(${target} preview_pictures_pack)
endfunction()
