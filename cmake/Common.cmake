# Compiler settings, third-party libraries and test helpers shared by every target.

# The projects of their own (the build machine's tools, the in-game DLLs) compile through the
# same compiler cache as this tree.
set(BS_SUBBUILD_LAUNCHERS "")
foreach(lang C CXX)
  if(CMAKE_${lang}_COMPILER_LAUNCHER)
    list(APPEND BS_SUBBUILD_LAUNCHERS "-DCMAKE_${lang}_COMPILER_LAUNCHER=${CMAKE_${lang}_COMPILER_LAUNCHER}")
  endif()
endforeach()

# Exact float results matter: no fused multiply-add contraction, no fast-math. Every warning is an
# error in both trees, so none stays unnoticed in a build's output.
add_compile_options(-Wall -Wextra -Werror -ffp-contract=off -fno-fast-math)

if(BS_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # The sanitizer tree is the test tree. -O1 compiles in about half the time of -O2 and keeps the
  # sanitizers' checks; line tables (-g1) are all their reports need. Position-dependent
  # programs start in half the time: a sanitized test binary carries millions of relocations.
  add_compile_options(-O1 -g1)
  if(NOT WIN32)
    add_compile_options(-fno-pie)
    add_link_options(-no-pie)
  endif()
endif()

if(WIN32)
  # Windows: {fmt} from the system's headers, seen through a folder that holds only a link to
  # them, so the mingw include path never sees glibc headers; its compiled part is built once
  # here (cmake/fmt), as there is no prebuilt {fmt} for mingw.
  set(BS_FMT_INCLUDE "${CMAKE_BINARY_DIR}/fmt-include")
  file(MAKE_DIRECTORY "${BS_FMT_INCLUDE}")
  if(NOT EXISTS "${BS_FMT_INCLUDE}/fmt")
    file(CREATE_LINK /usr/include/fmt "${BS_FMT_INCLUDE}/fmt" SYMBOLIC)
  endif()
  add_library(bs_fmt STATIC "${CMAKE_CURRENT_LIST_DIR}/fmt/fmt_library.cpp")
  target_include_directories(bs_fmt SYSTEM PUBLIC "${BS_FMT_INCLUDE}")
  target_compile_definitions(bs_fmt PUBLIC UNICODE _UNICODE)
  add_link_options(-static -static-libgcc -static-libstdc++)
  # GoogleTest from Debian's sources, built for Windows inside this build tree.
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  set(BS_GTEST_MAIN GTest::gtest_main)
  if(NOT TARGET GTest::gtest_main)
    add_library(GTest::gtest_main ALIAS gtest_main)
    add_library(GTest::gtest ALIAS gtest)
  endif()
else()
  find_package(fmt REQUIRED)
  add_library(bs_fmt INTERFACE)
  target_link_libraries(bs_fmt INTERFACE fmt::fmt)
  find_package(GTest REQUIRED)
  set(BS_LIST_TEST_SUITES "${CMAKE_CURRENT_LIST_DIR}/ListTestSuites.cmake")
endif()
if(WIN32)
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(ZLIB REQUIRED)

# Every module lives in a folder of its own; sources are found by pattern so that a new module
# needs no edit here. Files ending in _test.cpp are tests, _win32.cpp / _posix.cpp are platform sides.
function(bs_collect_sources out_src out_tests root)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS "${root}/*.cpp")
  set(src "")
  set(tests "")
  foreach(f IN LISTS all)
    get_filename_component(name "${f}" NAME_WE)
    if(name MATCHES "_win32_test$")
      if(WIN32)
        list(APPEND tests "${f}")
      endif()
    elseif(name MATCHES "_posix_test$")
      if(NOT WIN32)
        list(APPEND tests "${f}")
      endif()
    elseif(name MATCHES "_test$")
      list(APPEND tests "${f}")
    elseif(name MATCHES "_win32$")
      if(WIN32)
        list(APPEND src "${f}")
      endif()
    elseif(name MATCHES "_posix$")
      if(NOT WIN32)
        list(APPEND src "${f}")
      endif()
    else()
      list(APPEND src "${f}")
    endif()
  endforeach()
  set(${out_src} "${src}" PARENT_SCOPE)
  set(${out_tests} "${tests}" PARENT_SCOPE)
endfunction()

# Windows test binaries run under Wine in a prefix inside the build tree. The prefix and its
# server are started once per ctest run by the fixture below, with their input and output on
# /dev/null so that a lingering wineserver never holds ctest's pipes open.
if(WIN32)
  set(BS_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
  # The build tree is also drive Q: of the prefix, so that the shell tests hand the program their
  # game folders as Q:\patch\<test>\... (BS_TEST_DRIVE, read by patch/tests/exe_test_lib.sh):
  # the paths it prints and lays out are as long wherever the clone stands.
  set(BS_TEST_DRIVE "Q:${CMAKE_BINARY_DIR}")
  set(BS_WINE_ENV "WINEPREFIX=${BS_WINEPREFIX}" "WINEDEBUG=-all,err+virtual" "BS_TEST_DRIVE=${BS_TEST_DRIVE}")
  # Test programs run through scripts/wine-test.sh, which hands their output to ctest only once
  # they have ended: Wine's desktop process, which a test may start, keeps the output it inherits
  # open until every program in the prefix has ended.
  set(BS_WINE_TEST "${CMAKE_SOURCE_DIR}/scripts/wine-test.sh")
  add_test(NAME wine_start COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-prefix.sh start "${BS_WINEPREFIX}" "${BS_TEST_DRIVE}")
  set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine)
  add_test(NAME wine_stop COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-prefix.sh stop "${BS_WINEPREFIX}")
  set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)
endif()

# Sources are compiled in batches: one generated file includes BS_SOURCE_BATCH of them, so the
# standard library's, GoogleTest's, {fmt}'s and the project's headers are read and their templates
# compiled once a batch rather than once a file (about half the time for the libraries, 2.5 times
# less for the tests). The batch files name the sources by their path in the source tree (found
# through -iquote), so that a clone in another folder writes the same batch files and hits the
# compiler cache. A source with compile definitions of its own is compiled alone, and so is one
# marked BS_COMPILE_APART (one whose file-local names are also another file's, or whose `using`
# would reach the next file of its batch). A batch of 1 compiles every source alone.
set(BS_SOURCE_BATCH 8 CACHE STRING "Sources compiled together in one batch (1: each alone)")

# bs_batched_sources(<name> <out> <sources...>): the sources to give a target named <name>: the
# batch files, and every source itself for editors, those in a batch marked as headers.
function(bs_batched_sources name out)
  set(batched "")
  set(relative_paths "")
  foreach(source IN LISTS ARGN)
    get_source_file_property(definitions "${source}" COMPILE_DEFINITIONS)
    get_source_file_property(apart "${source}" BS_COMPILE_APART)
    if(NOT definitions AND NOT apart AND BS_SOURCE_BATCH GREATER 1)
      list(APPEND batched "${source}")
      file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${source}")
      list(APPEND relative_paths "${relative}")
    endif()
  endforeach()
  set(batches "")
  list(LENGTH batched total)
  set(first 0)
  while(first LESS total)
    list(SUBLIST relative_paths ${first} ${BS_SOURCE_BATCH} members)
    list(TRANSFORM members PREPEND "#include \"")
    list(TRANSFORM members APPEND "\"\n")
    list(JOIN members "" content)
    list(LENGTH batches index)
    set(batch "${CMAKE_CURRENT_BINARY_DIR}/${name}_batches/batch_${index}.cpp")
    file(CONFIGURE OUTPUT "${batch}" CONTENT "${content}" @ONLY)
    list(APPEND batches "${batch}")
    math(EXPR first "${first} + ${BS_SOURCE_BATCH}")
  endwhile()
  if(batched)
    set_source_files_properties(${batched} PROPERTIES HEADER_FILE_ONLY ON)
  endif()
  set(${out} ${batches} ${ARGN} PARENT_SCOPE)
endfunction()

# A library of the program whose sources compile in batches.
function(bs_add_batched_library name)
  bs_batched_sources(${name} sources ${ARGN})
  add_library(${name} STATIC ${sources})
  target_compile_options(${name} PRIVATE -iquote "${CMAKE_SOURCE_DIR}")
endfunction()

# One test binary per library. Natively every test suite is its own CTest test (`ctest -R Suite`,
# or the binary with --gtest_filter for one case); under Wine the binary runs once as a whole,
# which is faster and keeps the output readable, or, with PARTS n, as n parts side by side. A
# binary whose tests open windows (DISPLAY with the GoogleTest filter of those suites) runs them
# under Wine with a virtual X display of its own and a prefix of its own that starts on that
# display (scripts/with-xvfb.sh): all of it without PARTS, only those suites with them.
# APART takes tables that run long under Wine as `<label>=<GoogleTest filter>`: each runs as a
# test of its own, <name>_<label>, so that no part holds two of them and a part's length is the
# short cases' alone. The long ones get a COST: without timings of an earlier run (a fresh clone)
# ctest starts them first, and the short parts fill the processors around them. The cases are
# dealt to the parts by their cost (testkit/main/test_main.cpp): CASE_COSTS names the longer ones
# as `<GoogleTest pattern>=<seconds under Wine>`, every other case counts as a short one.
function(bs_add_test_binary name)
  cmake_parse_arguments(T "" "DISPLAY;PARTS;COST" "SOURCES;LIBS;APART;CASE_COSTS" ${ARGN})
  if(NOT T_SOURCES)
    return()
  endif()
  bs_batched_sources(${name} sources ${T_SOURCES})
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE -iquote "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${T_LIBS} bs_test_main)
  if(WIN32)
    # The test cases themselves need no -O3: -O1 compiles them in a third less time; the
    # libraries they test keep the product's optimisation.
    target_compile_options(${name} PRIVATE -O1)
  endif()
  if(WIN32 AND T_PARTS)
    # The suites that open windows (the filter DISPLAY) run with their X display as one test,
    # <name>_windows; each APART table as one test; the rest is dealt to PARTS tests, <name>_1 to
    # <name>_n, by the cost of each case (BS_TEST_PART, BS_TEST_COSTS), each a Wine process of its
    # own in the shared prefix. ctest runs them side by side: no process comes near the limit on
    # a loaded machine, and the cases take the processors there are.
    add_test(NAME ${name}_windows COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-xvfb.sh "${BS_WINEPREFIX}-display"
                                          $<TARGET_FILE:${name}> "--gtest_filter=${T_DISPLAY}")
    set_tests_properties(${name}_windows PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${BS_WINE_ENV}" TIMEOUT 900
                         COST 100)
    set(excluded "${T_DISPLAY}")
    foreach(table IN LISTS T_APART)
      string(REGEX MATCH "^([a-z_]+)=(.+)$" matched "${table}")
      if(NOT matched)
        message(FATAL_ERROR "APART of ${name}: '${table}' is not <label>=<filter>")
      endif()
      add_test(NAME ${name}_${CMAKE_MATCH_1} COMMAND ${BS_WINE_TEST} $<TARGET_FILE:${name}> "--gtest_filter=${CMAKE_MATCH_2}")
      set_tests_properties(${name}_${CMAKE_MATCH_1} PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${BS_WINE_ENV}"
                           TIMEOUT 900 COST 100)
      string(APPEND excluded ":${CMAKE_MATCH_2}")
    endforeach()
    list(JOIN T_CASE_COSTS ":" costs)
    foreach(k RANGE 1 ${T_PARTS})
      add_test(NAME ${name}_${k} COMMAND ${BS_WINE_TEST} $<TARGET_FILE:${name}> "--gtest_filter=-${excluded}")
      set_tests_properties(${name}_${k} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 900 COST 50 ENVIRONMENT
                           "${BS_WINE_ENV};BS_TEST_PART=${k}/${T_PARTS};BS_TEST_COSTS=${costs}")
    endforeach()
  elseif(WIN32 AND T_DISPLAY)
    add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-xvfb.sh "${BS_WINEPREFIX}-display"
                                  $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${BS_WINE_ENV}" TIMEOUT 900)
  elseif(WIN32)
    add_test(NAME ${name} COMMAND ${BS_WINE_TEST} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${BS_WINE_ENV}" TIMEOUT 900)
  endif()
  if(WIN32 AND T_COST AND NOT T_PARTS)
    set_tests_properties(${name} PROPERTIES COST ${T_COST})
  endif()
  if(NOT WIN32)
    # Natively every test suite is one CTest test (cmake/ListTestSuites.cmake, after each link):
    # a sanitized binary takes about half a second to start, so one start per case cost more
    # than the tests themselves.
    set(suites "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND "${CMAKE_COMMAND}" -D "BINARY=$<TARGET_FILE:${name}>" -D "OUT=${suites}"
              -D "WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}" -D TIMEOUT=600
              -P "${BS_LIST_TEST_SUITES}"
      BYPRODUCTS "${suites}" VERBATIM)
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
    file(WRITE "${include_file}"
      "if(EXISTS [==[${suites}]==])\n  include([==[${suites}]==])\n"
      "else()\n  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
  endif()
endfunction()
