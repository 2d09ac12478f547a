# Shared by the scripts: configure and build one of the build trees.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${THV_JOBS:-$(nproc)}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths relative to the checkout, and the working folder left out of the key (it only names
  # the folder in the debug information), so that clones in other folders share the cache.
  export CCACHE_BASEDIR="$root"
  export CCACHE_NOHASHDIR=1
fi

# Options every tree is configured with besides its own (CI sets -DTHV_WERROR=ON).
cmake_extra=()
# Test programs, tools and fuzz targets (and the libraries, with -DTHV_UNITY_LIBRARIES=ON) compile
# in unity batches (cmake/Thv.cmake), as CI builds them. THV_UNITY=OFF compiles each source on its own, so that an edit recompiles one
# file rather than its batch; every configure sets it again, so a later build without it has
# batches again.
unity=(-DTHV_UNITY="${THV_UNITY:-ON}")
# Debug information of the sanitizer and fuzzer trees. Their reports need only lines; CI, which
# starts without a compiler cache, builds line tables alone (-g1), a third faster to compile.
debug_info=${THV_DEBUG_INFO:--g}

# build_tree <dir> <cmake options...>; builds the targets named in $build_targets (blank-
# separated), or everything when it is empty.
build_tree() {
  local dir=$1
  shift
  cmake -S "$root" -B "$root/build/$dir" -G Ninja "${launcher[@]}" "${unity[@]}" ${cmake_extra[@]+"${cmake_extra[@]}"} "$@" >/dev/null
  local targets=()
  read -r -a targets <<<"${build_targets:-}"
  cmake --build "$root/build/$dir" -j "$jobs" ${targets[@]+--target "${targets[@]}"}
}

# The tree with AddressSanitizer and UndefinedBehaviorSanitizer that the tests run in.
build_asan() {
  build_tree asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 $debug_info" -DCMAKE_C_FLAGS_DEBUG="-O1 $debug_info" -DTHV_SANITIZE=ON "$@"
}

# The tree with ThreadSanitizer that the threaded tests run in; builds only the given targets
# (all when none are given). Its libraries keep one object per source (THV_UNITY_LIBRARIES=OFF):
# the threaded programs compile nearly every one of them, and the wiring check
# (scripts/check-wiring) reads them one source at a time, so that this is the tree it runs on.
build_tsan() {
  local targets=("$@")
  cmake -S "$root" -B "$root/build/tsan" -G Ninja "${launcher[@]}" "${unity[@]}" -DTHV_UNITY_LIBRARIES=OFF -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_CXX_FLAGS_DEBUG="-O1 $debug_info" \
    -DCMAKE_C_FLAGS_DEBUG="-O1 $debug_info" -DTHV_TSAN=ON ${cmake_extra[@]+"${cmake_extra[@]}"} >/dev/null
  if [[ ${#targets[@]} -gt 0 ]]; then
    cmake --build "$root/build/tsan" -j "$jobs" --target "${targets[@]}"
  else
    cmake --build "$root/build/tsan" -j "$jobs"
  fi
}

# The plain optimised tree (CMake's Release flags, no sanitizers) for the program, the
# benchmarks and a run of the tests, which shows a test that holds only unoptimised.
build_release() {
  build_tree release -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
    -DTHV_TESTS=ON -DTHV_BENCH=ON "$@"
}

# The fuzzers, with clang's libFuzzer. Their libraries keep one object per source: built in
# batches, fuzz_FntGlyphs stops at its exit on the timer shutdown's check that no idle procedure
# is left (Base/Os/Linux/Exe/ExeTimer.cpp), which it passed with one object per source; until
# that is found, the fuzz tree is built as before.
build_fuzz() {
  build_tree fuzz -DTHV_UNITY_LIBRARIES=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 $debug_info -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 $debug_info -DNDEBUG" \
    -DTHV_TESTS=OFF -DTHV_FUZZ=ON "$@"
}
