# The in-game DLLs (spindle/) are 32-bit Windows DLLs, built in both trees by the i686 mingw-w64
# cross-compiler as a project of their own. The program carries their bytes as data.
include(ExternalProject)

set(BS_SPINDLE_DIR "${CMAKE_BINARY_DIR}/spindle")
set(BS_SPINDLE_IMAGES
    "${BS_SPINDLE_DIR}/d3d9.dll" "${BS_SPINDLE_DIR}/dinput8.dll"
    "${BS_SPINDLE_DIR}/dsound.dll" "${BS_SPINDLE_DIR}/dsoal-aldrv.dll")

ExternalProject_Add(spindle_dlls
  SOURCE_DIR "${CMAKE_SOURCE_DIR}/spindle"
  BINARY_DIR "${BS_SPINDLE_DIR}"
  CMAKE_ARGS "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64-i686.cmake" ${BS_SUBBUILD_LAUNCHERS}
             -DCMAKE_BUILD_TYPE=MinSizeRel
  INSTALL_COMMAND ""
  # The sub-build decides itself whether a source changed; an unchanged DLL keeps its time stamp.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${BS_SPINDLE_IMAGES})

# Links the four images into `target` as bs_spindle_<name>_begin/_end (cmake/Embed.cmake, with
# the dash of dsoal-aldrv as an underscore); bs::spindle_images() gives them to the program.
function(bs_embed_spindle_images target)
  foreach(file d3d9 dinput8 dsound dsoal-aldrv)
    string(REPLACE "-" "_" name "${file}")
    bs_embed_file(${target} bs_spindle_${name} "${BS_SPINDLE_DIR}/${file}.dll")
  endforeach()
  add_dependencies(${target} spindle_dlls)
endfunction()

# The proxies' forwarding logic cannot run as 32-bit code here, so the Windows tree also builds
# the same sources for 64-bit Windows with a test program, and runs it under Wine. Wine would
# otherwise give its own DLLs for these names even when loaded by full path.
if(WIN32)
  set(BS_SPINDLE_X64_DIR "${CMAKE_BINARY_DIR}/spindle-x64")
  ExternalProject_Add(spindle_proxy_test
    SOURCE_DIR "${CMAKE_SOURCE_DIR}/spindle"
    BINARY_DIR "${BS_SPINDLE_X64_DIR}"
    CMAKE_ARGS "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake" ${BS_SUBBUILD_LAUNCHERS}
               -DCMAKE_BUILD_TYPE=MinSizeRel -DBS_SPINDLE_PROXY_TEST=ON
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  add_test(NAME spindle_proxies COMMAND ${BS_WINE_TEST} "${BS_SPINDLE_X64_DIR}/proxy_test.exe" "${BS_SPINDLE_X64_DIR}")
  set_tests_properties(spindle_proxies PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 120
    ENVIRONMENT "${BS_WINE_ENV};WINEDLLOVERRIDES=d3d9,dinput8,dsound=n,b")
endif()
