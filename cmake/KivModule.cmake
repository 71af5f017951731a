# kiv_precompiled_headers(<target> [STD_ONLY])
#
# With KIV_PRECOMPILED_HEADERS on, gives <target> a precompiled header of the
# standard library headers most sources use and, unless STD_ONLY (targets below
# kivSys or not linking it), the kivSys headers nearly every file includes.
# Nothing project-specific beyond kivSys goes in, so a file still has to include
# what it uses: the per-file developer build, which has no precompiled header,
# shows a missing include.
set(KIV_PCH_STD <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <cstdarg> <new> <utility> <algorithm>
    <atomic> <memory> <string> <vector>)
set(KIV_PCH_SYS kivSys/Types.h kivSys/Assert.h kivSys/Alloc.h kivSys/TraceLog.h)
function(kiv_precompiled_headers target)
  if(NOT KIV_PRECOMPILED_HEADERS)
    return()
  endif()
  cmake_parse_arguments(P "STD_ONLY" "" "" ${ARGN})
  set(headers ${KIV_PCH_STD})
  if(NOT P_STD_ONLY)
    foreach(h ${KIV_PCH_SYS})
      list(APPEND headers "<${h}>")
    endforeach()
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# kiv_unity_exclusions(<sources>...)
#
# A file that changes the compiler's settings for the rest of itself (a
# "#pragma GCC optimize" for a hot loop) is compiled on its own in a unity
# build, so the setting does not reach the files batched behind it; so is one
# that defines a feature-test macro ahead of its includes (64-bit file offsets),
# which would come too late behind another file's system headers.
function(kiv_unity_exclusions)
  if(NOT KIV_UNITY_BUILD)
    return()
  endif()
  foreach(src ${ARGN})
    file(STRINGS ${src} pragmas REGEX
         "^[ \t]*#[ \t]*(pragma[ \t]+GCC[ \t]+(optimize|target|push_options)|define[ \t]+_(FILE_OFFSET_BITS|GNU_SOURCE|LARGEFILE64_SOURCE|POSIX_C_SOURCE|XOPEN_SOURCE|DEFAULT_SOURCE))")
    if(pragmas)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# kiv_test_target(<target>)
#
# Settings every test program (and test-support library) gets: the precompiled
# header and, in the sanitizer build, -O0 for the test code itself. The code
# under test keeps its module's flags; a test program only drives it, and at
# -O0 it compiles about three times faster under the sanitizers.
function(kiv_test_target target)
  kiv_precompiled_headers(${target} ${ARGN})
  if(KIV_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# kiv_module(<name> [DEPS <module>...] [LIBS <lib>...] [TEST_LIBS <lib>...])
#
# One engine module = one static library. Public headers live in <dir>/include/<name>/,
# private sources in <dir>/src/, tests in <dir>/tests/ (one test executable per module,
# every tests/*.cpp file in it). Sources are globbed so that adding a file needs no
# edit of the module's CMakeLists.txt.
function(kiv_module name)
  cmake_parse_arguments(M "" "" "DEPS;LIBS;TEST_LIBS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY KIV_ALL_MODULES ${name})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c)
  if(srcs)
    kiv_unity_exclusions(${srcs})
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${M_DEPS} ${M_LIBS})
    kiv_precompiled_headers(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${M_DEPS} ${M_LIBS})
  endif()
  if(KIV_BUILD_TESTS)
    file(GLOB_RECURSE tsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(tsrcs)
      kiv_unity_exclusions(${tsrcs})
      add_executable(${name}_tests ${tsrcs})
      target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/tests)
      target_link_libraries(${name}_tests PRIVATE ${name} ${M_TEST_LIBS} kivTestSupport GTest::gtest GTest::gmock Threads::Threads)
      kiv_test_target(${name}_tests)
      add_test(NAME ${name} COMMAND ${name}_tests)
      set_tests_properties(${name} PROPERTIES TIMEOUT 600)
    endif()
  endif()
endfunction()
