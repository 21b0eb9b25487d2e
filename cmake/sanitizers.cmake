# Sanitizer and fuzzing builds, each in a build folder of its own
# (scripts/test --sanitize / --tsan, scripts/fuzz).
#   VELTRIM_SANITIZE=address  AddressSanitizer + UndefinedBehaviorSanitizer
#                             (float-cast-overflow included); every finding
#                             stops the program
#   VELTRIM_SANITIZE=thread   ThreadSanitizer
#   VELTRIM_FUZZ=ON           clang: coverage for libFuzzer, with ASan + UBSan;
#                             the fuzz programs link libFuzzer (fuzz/)
set(VELTRIM_SANITIZE "" CACHE STRING "address, thread or empty")
option(VELTRIM_FUZZ "Build the libFuzzer programs (clang only)" OFF)

# The vptr check is left out: our libraries are built with hidden
# visibility, so a class's type information is not unique across them and
# the check would report calls through a base pointer that are sound.
set(VELTRIM_UBSAN_FLAGS -fsanitize=undefined,float-cast-overflow -fno-sanitize=vptr -fno-sanitize-recover=all)

# Our shared libraries link with -z defs, so under clang each takes the
# sanitizer runtime as a shared library (clang links it into programs
# only otherwise); GCC links its shared runtimes by default.
set(clang_shared_runtime "")
set(clang_runtime_dir "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (VELTRIM_FUZZ OR VELTRIM_SANITIZE))
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
                  OUTPUT_VARIABLE clang_runtime_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(clang_shared_runtime -shared-libsan -Wl,-rpath,${clang_runtime_dir})
endif()

if(VELTRIM_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VELTRIM_FUZZ needs clang (CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address ${VELTRIM_UBSAN_FLAGS} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address ${VELTRIM_UBSAN_FLAGS} ${clang_shared_runtime})
elseif(VELTRIM_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address ${VELTRIM_UBSAN_FLAGS} -fno-omit-frame-pointer)
  # GCC's instrumented -O1 code makes -Wmaybe-uninitialized report values
  # inside the standard library (std::function in std::regex's states) that
  # the normal build, which keeps the warning, never sees.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
  add_link_options(-fsanitize=address ${VELTRIM_UBSAN_FLAGS} ${clang_shared_runtime})
elseif(VELTRIM_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread ${clang_shared_runtime})
elseif(NOT VELTRIM_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VELTRIM_SANITIZE must be address, thread or empty, not ${VELTRIM_SANITIZE}")
endif()

# Programs we do not build (tclsh) load our instrumented libraries only
# with the sanitizer runtime preloaded; veltrim_preload_sanitizer(test...)
# sets that up for the given tests.
set(VELTRIM_SANITIZER_PRELOAD "")
if(VELTRIM_SANITIZE STREQUAL "address" OR VELTRIM_SANITIZE STREQUAL "thread")
  set(runtimes asan ubsan)
  if(VELTRIM_SANITIZE STREQUAL "thread")
    set(runtimes tsan)
  endif()
  if(clang_runtime_dir)
    # clang's AddressSanitizer runtime holds the UndefinedBehaviorSanitizer
    # one.
    list(GET runtimes 0 runtime)
    set(runtimes "")
    list(APPEND VELTRIM_SANITIZER_PRELOAD ${clang_runtime_dir}/libclang_rt.${runtime}-${CMAKE_SYSTEM_PROCESSOR}.so)
  endif()
  foreach(runtime ${runtimes})
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${runtime}.so
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(path "${path}" REALPATH)
    list(APPEND VELTRIM_SANITIZER_PRELOAD ${path})
  endforeach()
  string(REPLACE ";" ":" VELTRIM_SANITIZER_PRELOAD "${VELTRIM_SANITIZER_PRELOAD}")
endif()

function(veltrim_preload_sanitizer)
  if(VELTRIM_SANITIZER_PRELOAD)
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT "LD_PRELOAD=${VELTRIM_SANITIZER_PRELOAD}")
  endif()
endfunction()
