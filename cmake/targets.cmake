# Unity builds (CMakeLists.txt): every target compiles its sources in
# batches of up to 32 (CMAKE_UNITY_BUILD_BATCH_SIZE), joined into one
# translation unit in the order the target lists them. A file added to a
# target shifts the batches after it, so a file must build both alone and
# joined with any file of its target:
#  - give helpers in an anonymous namespace, file-static functions and
#    test fixture makers names of the file's own (prefix them with the
#    file's subject, e.g. `dax_snapshot_make_design`), or make them static
#    members of the file's class; never repeat a neighbour's helper name;
#  - overloads count as clashes too: a neighbour's `make_hub(f, eco)` makes
#    a call `make_hub(f)` ambiguous, or quietly picks the neighbour's;
#  - a `using namespace` at file scope reaches the files after it: keep
#    them from making a neighbour's name ambiguous, and leave no macro
#    defined at the end of the file;
#  - a test fixture that TEST_F uses, and a type that a lambda in a member
#    function of a named class captures, stay outside the anonymous
#    namespace (with a name of the file's own): in a unity
#    source the file is no longer the main file and gcc warns
#    (-Wsubobject-linkage);
#  - only where joining is impossible (a file that must see headers
#    differently configured, e.g. a define before an include), exclude it
#    with set_source_files_properties(file PROPERTIES
#    SKIP_UNITY_BUILD_INCLUSION ON) and a comment saying why.
#
# One helper per kind of target. Every shared object links its DEPS
# PRIVATE and with -z defs, so that a call into a library it does not
# declare fails at link time: a dependency's dependencies are not inherited.
# Headers may include their dependencies' headers, so what compiling needs
# (include folders, definitions) still passes on to the users.

add_library(veltrim_options INTERFACE)
# Every printf-like helper carries __attribute__((format(printf, ...))), so
# that a wrong argument (a std::string for %s, a long for %d) stops the
# build under gcc as it stops clang, and a format that is not a literal
# (user text as a format) is refused.
target_compile_options(veltrim_options INTERFACE -Wall -Wextra
  -Wformat=2 -Werror=format -Werror=format-security -Werror=format-nonliteral)
# CI builds with VELTRIM_WERROR=ON, so that no new warning creeps in.
option(VELTRIM_WERROR "Make every compiler warning an error" OFF)
if(VELTRIM_WERROR)
  target_compile_options(veltrim_options INTERFACE -Werror)
endif()
target_include_directories(veltrim_options INTERFACE
  ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform)

# The source folder (h/veltrim_source_dir.h) lives in one generated source,
# linked where it is used, instead of a definition on every compile line:
# compile lines then name no absolute path, so the compiler cache serves a
# checkout in any folder.
configure_file(${CMAKE_SOURCE_DIR}/cmake/veltrim_source_dir.cpp.in
               ${CMAKE_BINARY_DIR}/generated/veltrim_source_dir.cpp @ONLY)
add_library(veltrim_source_dir STATIC ${CMAKE_BINARY_DIR}/generated/veltrim_source_dir.cpp)
set_target_properties(veltrim_source_dir PROPERTIES
  POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden)
target_include_directories(veltrim_source_dir PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(veltrim_options INTERFACE veltrim_source_dir)

# veltrim_link_deps(name dep...): links name to the deps PRIVATE. The
# outside packages among the deps, and those their own libraries hand on,
# pass their include folders and definitions on to the users of name (the
# package list is kept in the property VELTRIM_PACKAGES).
function(veltrim_link_deps name)
  target_link_libraries(${name} PRIVATE ${ARGN})
  set(packages "")
  foreach(dep ${ARGN})
    if(NOT TARGET ${dep})
      continue()
    endif()
    get_target_property(inherited ${dep} VELTRIM_PACKAGES)
    if(inherited)
      list(APPEND packages ${inherited})
    elseif(NOT dep STREQUAL "veltrim_h")
      get_target_property(type ${dep} TYPE)
      get_target_property(imported ${dep} IMPORTED)
      if(imported OR type STREQUAL "INTERFACE_LIBRARY")
        list(APPEND packages ${dep})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES packages)
  set_target_properties(${name} PROPERTIES VELTRIM_PACKAGES "${packages}")
  foreach(package ${packages})
    target_include_directories(${name} SYSTEM INTERFACE $<TARGET_PROPERTY:${package},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} INTERFACE $<TARGET_PROPERTY:${package},INTERFACE_COMPILE_DEFINITIONS>)
  endforeach()
endfunction()

# veltrim_platform_library(name SOURCES ... [DEPS ...])
# A stand-in for an outside library: shared, default visibility.
function(veltrim_platform_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  target_link_libraries(${name} PUBLIC veltrim_options)
  veltrim_link_deps(${name} ${A_DEPS})
  target_link_options(${name} PRIVATE -Wl,-z,defs)
endfunction()

# veltrim_library(name TOKEN PAK SOURCES ... [DEPS ...])
# One of the six product libraries: shared, hidden visibility, export macro
# <TOKEN>_EXPORT defined through <TOKEN>_BUILDING while the library builds.
function(veltrim_library name)
  cmake_parse_arguments(A "" "TOKEN" "SOURCES;DEPS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_compile_definitions(${name} PRIVATE ${A_TOKEN}_BUILDING)
  target_link_libraries(${name} PUBLIC veltrim_options)
  veltrim_link_deps(${name} ${A_DEPS})
  target_link_options(${name} PRIVATE -Wl,-z,defs)
endfunction()

# veltrim_module(name SOURCES ... [DEPS ...])
# A module loaded by name at run time; it lands in the modules folder.
function(veltrim_module name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} MODULE ${A_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" 
    LIBRARY_OUTPUT_DIRECTORY ${VELTRIM_MODULE_DIR})
  target_link_libraries(${name} PRIVATE veltrim_options ${A_DEPS})
  target_link_options(${name} PRIVATE -Wl,-z,defs)
endfunction()

# veltrim_test(name SOURCES ... [DEPS ...]): a GoogleTest executable, one
# CTest entry. Test sources compile without optimisation: they are a good
# half of what the build compiles, the code they time is in the libraries,
# and -O0 takes about two thirds of the processor time of -O2 for them.
set(VELTRIM_TEST_OPTIMIZE -O0 CACHE STRING "optimisation flag of the test sources")
#
# A program whose source folder holds <name>.single_threaded (one gtest
# name a line, Suite.Case; '#' starts a comment) runs as two CTest
# entries: <name>, every test but the listed ones, and
# <name>_single_threaded, the listed ones. The thread-sanitizer pass runs
# only the first (a test that starts no thread has nothing to race with);
# in the normal build the second runs with test_thread_guard preloaded, so
# that a listed test that starts a thread fails there.
# scripts/single_threaded_tests writes the list.
if(NOT VELTRIM_SANITIZE)
  add_library(veltrim_test_thread_guard MODULE ${CMAKE_SOURCE_DIR}/cmake/test_thread_guard.c)
  set_target_properties(veltrim_test_thread_guard PROPERTIES PREFIX "")
  target_link_libraries(veltrim_test_thread_guard PRIVATE ${CMAKE_DL_LIBS})
endif()

function(veltrim_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${VELTRIM_TEST_OPTIMIZE})
  target_link_libraries(${name} PRIVATE veltrim_options ${A_DEPS}
    GTest::gtest GTest::gtest_main Threads::Threads)
  target_link_options(${name} PRIVATE -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/test_exports.map)
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/test_exports.map)
  add_test(NAME ${name} COMMAND ${name})
  set(entries ${name})
  set(list_file ${CMAKE_CURRENT_SOURCE_DIR}/${name}.single_threaded)
  set(listed "")
  if(EXISTS ${list_file})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
    file(STRINGS ${list_file} lines)
    foreach(line ${lines})
      string(STRIP "${line}" line)
      if(line MATCHES "^[^#]")
        list(APPEND listed "${line}")
      endif()
    endforeach()
  endif()
  if(listed)
    list(JOIN listed ":" filter)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "GTEST_FILTER=-${filter}")
    if(NOT VELTRIM_SANITIZE STREQUAL "thread")
      add_test(NAME ${name}_single_threaded COMMAND ${name})
      set(environment "GTEST_FILTER=${filter}")
      if(NOT VELTRIM_SANITIZE)
        list(APPEND environment "LD_PRELOAD=$<TARGET_FILE:veltrim_test_thread_guard>")
      endif()
      set_tests_properties(${name}_single_threaded PROPERTIES ENVIRONMENT "${environment}")
      list(APPEND entries ${name}_single_threaded)
    endif()
  endif()
  # Sanitized programs run several times slower.
  if(VELTRIM_SANITIZE)
    set_tests_properties(${entries} PROPERTIES TIMEOUT 2400)
  else()
    set_tests_properties(${entries} PROPERTIES TIMEOUT 900)
  endif()
endfunction()

# veltrim_bench(name SOURCES ... [DEPS ...]): built, never run by CTest.
# With VELTRIM_BENCHMARKS off (the sanitizer builds' default) the target
# still exists, so its folder may add to it, but only builds on request.
if(VELTRIM_SANITIZE)
  option(VELTRIM_BENCHMARKS "Build the benchmarks with everything else" OFF)
else()
  option(VELTRIM_BENCHMARKS "Build the benchmarks with everything else" ON)
endif()
function(veltrim_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE veltrim_options ${A_DEPS}
    benchmark::benchmark Threads::Threads)
  if(NOT VELTRIM_BENCHMARKS)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

# veltrim_library_test(lib TOKEN low dir [SOURCES ...]): the library's test
# executable. It always carries the check of the library's debug line and
# internal-error macro, generated from one template, plus the given sources.
function(veltrim_library_test lib token low dir)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  set(LIB_TOKEN ${token})
  set(LIB_LOW ${low})
  set(LIB_DIR ${dir})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/library_basics_test.cpp.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${low}_basics_test.cpp @ONLY)
  veltrim_test(${lib}_test
    SOURCES ${CMAKE_CURRENT_BINARY_DIR}/${low}_basics_test.cpp ${A_SOURCES}
    DEPS ${lib} ${A_DEPS})
endfunction()
