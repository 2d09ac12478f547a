# Shared build settings and helpers.

# Warnings in our own code are errors (the libraries' headers are system headers). The ASan
# tree has it by default; CI turns it on in every tree.
if(NOT DEFINED THV_WERROR)
  set(THV_WERROR ${THV_SANITIZE})
endif()
option(THV_WERROR "Treat warnings in our own code as errors" ${THV_WERROR})

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-Wall -Wextra -ffp-contract=off -fno-strict-aliasing)
  if(THV_WERROR)
    add_compile_options(-Werror)
    # GCC 12's flow-based buffer checks misfire inside the standard library's inlined copies
    # at -O2 and above: std::string's operator+ (a literal and a temporary string) becomes an
    # "overlapping" memcpy (-Wrestrict), std::vector::insert from a short array a copy "out of
    # bounds" (-Warray-bounds) or a read "from a region of size 0" (-Wstringop-overread), and
    # a vectorised byte loop a 16-byte store "past" its buffer (-Wstringop-overflow). Newer
    # compilers no longer give them; the ASan tree (-O1) keeps all four as errors, and ASan
    # checks the same copies at run time.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13 AND
       CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
      add_compile_options(-Wno-restrict -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
    endif()
  endif()
endif()

# Programs link with lld (scripts/packages/base.txt installs it): GNU ld took twice its time on
# the sanitizer trees' test programs, which each link every library.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" THV_HAVE_LLD)
if(THV_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# UndefinedBehaviorSanitizer's pointer-overflow check is left out: its checks at every pointer
# step, each with a data record that AddressSanitizer pads and describes as a global, made the
# program's image a third larger (66.5 MB stripped with them, 50.2 MB without), past what the
# road's file servers send whole (63 MiB, the file protocol's bound), so that no road test could
# run in this tree; an address that wrapped is still caught by AddressSanitizer where it is read.
if(THV_SANITIZE)
  set(THV_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize=pointer-overflow -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer)
  add_compile_options(${THV_SAN_FLAGS})
  add_link_options(${THV_SAN_FLAGS})
endif()

if(THV_TSAN)
  set(THV_TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${THV_TSAN_FLAGS})
  add_link_options(${THV_TSAN_FLAGS})
endif()

if(THV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "THV_FUZZ needs clang")
  endif()
  # Everything is instrumented for coverage; only the fuzzer targets link the libFuzzer driver.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Unity builds: the test programs, the tools, the fuzz targets and, with THV_UNITY_LIBRARIES (off
# for now, see CMakeLists.txt), the program's libraries compile their sources in batches of 8, one
# translation unit each, in every tree, so that the
# headers (GoogleTest's, the standard library's, the engine's own) are read and their inline code
# compiled once a batch instead of once a file. THV_UNITY=OFF compiles every source on its own,
# which rebuilds less after an edit of one file. THV_UNITY_LIBRARIES=OFF keeps the batches of the
# test programs and tools but one object per source in the libraries: the wiring check
# (scripts/check-wiring) reads the libraries' objects one source at a time, and the tree it runs
# on (the TSan tree in scripts/test) is built so; so is the fuzz tree for now (scripts/common.sh
# says why). Tests/Support keeps one object per source always (see Tests/CMakeLists.txt).
# Names at file scope (static, anonymous namespaces, using directives, macros) must therefore
# differ between the neighbouring files of one library or program. Two that meet in a batch stop
# the build ("redefinition of", "conflicting declaration", "is ambiguous"); a new file can move
# others into new batches, so the clash may name two files that you did not touch. Rename the
# names apart (a file's prefix), fold the copies of one helper into a shared header, or, where
# neither fits yet, compile the source on its own with a line in thv_alone() of its library's
# CMakeLists.txt (a test program's in its folder's Tests.cmake), saying which names clash:
#   set_source_files_properties(${d}/FooTest.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
if(THV_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
  # A batch includes its sources the way a source includes a header, and GCC takes a class with
  # a base from the file's anonymous namespace (a TEST_F on the file's own fixture) for one that
  # a header declares (-Wsubobject-linkage): the targets built in batches leave that warning out.
  add_compile_options($<$<AND:$<COMPILE_LANG_AND_ID:CXX,GNU>,$<BOOL:$<TARGET_PROPERTY:UNITY_BUILD>>>:-Wno-subobject-linkage>)
endif()

set(THV_ALL_LIBRARIES "" CACHE INTERNAL "every program library, lowest layer first")

# thv_library(<name> DIRS <dir>... [DEPS <target>...] [RECURSE])
# One static library from the sources of the given folders (relative to the repository root).
# Sources are globbed so that a new file needs no edit here.
function(thv_library name)
  cmake_parse_arguments(ARG "RECURSE" "" "DIRS;DEPS;EXCLUDE" ${ARGN})
  set(sources "")
  foreach(dir ${ARG_DIRS})
    if(ARG_RECURSE)
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    else()
      file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    endif()
    list(APPEND sources ${found})
  endforeach()
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "${ex}")
  endforeach()
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    if(ARG_DEPS)
      target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
  else()
    add_library(${name} STATIC ${sources})
    if(NOT THV_UNITY_LIBRARIES)
      set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
    endif()
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    if(ARG_DEPS)
      target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    endif()
  endif()
  set(THV_ALL_LIBRARIES ${THV_ALL_LIBRARIES} ${name} CACHE INTERNAL "")
endfunction()

# thv_alone(<source> ...): sources of the calling folder's libraries (paths from the repository
# root) that compile on their own, outside the unity batches, because file-scope names of theirs
# clash with a neighbour's (see "Unity builds" above). A line whose file is gone fails the
# configure, so the list holds only files that are there.
function(thv_alone)
  foreach(source ${ARGN})
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${source})
      message(FATAL_ERROR "thv_alone: ${source} does not exist: delete its line")
    endif()
    set_source_files_properties(${CMAKE_SOURCE_DIR}/${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

# thv_tool(<library> <program> <main source>)
# A Tools/ folder: one static library from every source in the calling folder but the main
# source, which becomes the program; each <Topic>.cmake beside them adds what it needs.
function(thv_tool lib prog main)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/${main}$")
  if(NOT sources)
    return()
  endif()
  add_library(${lib} STATIC ${sources})
  target_include_directories(${lib} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${lib} PUBLIC ${THV_ALL_LIBRARIES})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${main})
    add_executable(${prog} ${CMAKE_CURRENT_SOURCE_DIR}/${main})
    target_link_libraries(${prog} PRIVATE ${lib})
  endif()
  file(GLOB extras CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  foreach(extra ${extras})
    include(${extra})
  endforeach()
endfunction()
