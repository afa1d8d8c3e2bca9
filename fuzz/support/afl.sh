#!/usr/bin/env bash
# AFL++ over the entry points of fuzz/ (see fuzz/support/KelvAfl.cmake).
#
#   afl.sh build SOURCE_DIR WORK_DIR NAME...
#     configures WORK_DIR/build with the AFL++ GCC compilers and builds
#     afl_NAME for each NAME.
#   afl.sh run WORK_DIR NAME SEEDS SECONDS
#     afl-fuzz on WORK_DIR/build/afl/afl_NAME for SECONDS over a copy of the
#     files in SEEDS; prints executions, corpus size, crashes and hangs from
#     fuzzer_stats, and fails when the run saved a crash.
#
# GCC plugin mode (afl-g++-fast) is preferred. Debian's plugin checks the
# exact configuration of the GCC it was built against and refuses a later
# point release of the same GCC; the classic GCC mode (afl-g++, which
# instruments the assembler output) is used then.
set -euo pipefail

pick_compilers() {
  local probe
  probe=$(mktemp -d)
  printf 'int main() { return 0; }\n' >"$probe/p.cpp"
  if AFL_QUIET=1 afl-g++-fast -std=c++23 "$probe/p.cpp" -o "$probe/p" >/dev/null 2>&1; then
    echo "afl-gcc-fast afl-g++-fast"
  else
    echo "afl-gcc afl-g++"
  fi
  rm -rf "$probe"
}

build() {
  local src=$1 work=$2
  shift 2
  local cc cxx
  read -r cc cxx < <(pick_compilers)
  echo "AFL++ compilers: $cc, $cxx"
  mkdir -p "$work"
  export AFL_QUIET=1
  cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DKELV_BUILD_BENCH=OFF >"$work/configure.log" 2>&1 ||
    { tail -30 "$work/configure.log"; exit 1; }
  local targets=()
  for name in "$@"; do targets+=("afl_$name"); done
  cmake --build "$work/build" -j "${JOBS:-3}" --target "${targets[@]}" >"$work/build.log" 2>&1 ||
    { grep -B2 -A10 'error' "$work/build.log" | head -60; exit 1; }
}

stat_of() { sed -n "s/^$1 *: *//p" "$2"; }

run() {
  local work=$1 name=$2 seeds=$3 seconds=$4
  local bin="$work/build/afl/afl_$name" dir="$work/runs/$name"
  [ -x "$bin" ] || { echo "missing $bin (run the afl_build test first)"; exit 1; }
  rm -rf "$dir"
  mkdir -p "$dir/in"
  find "$seeds" -maxdepth 1 -type f ! -name 'README*' -exec cp {} "$dir/in/" \;
  export AFL_NO_UI=1 AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_AFFINITY=1
  export QT_QPA_PLATFORM=offscreen
  # The entries are built with AddressSanitizer: no memory limit, and the
  # sanitizer's report ends in an abort that afl-fuzz records as a crash.
  export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0:allocator_may_return_null=1
  export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:symbolize=0
  local status=0
  afl-fuzz -V "$seconds" -m none -t 5000 -i "$dir/in" -o "$dir/out" -- "$bin" @@ >"$dir/afl.log" 2>&1 || status=$?
  local stats="$dir/out/default/fuzzer_stats"
  if [ ! -f "$stats" ]; then
    tail -20 "$dir/afl.log"
    exit 1
  fi
  local crashes hangs
  crashes=$(find "$dir/out/default/crashes" -type f -name 'id:*' | wc -l)
  hangs=$(find "$dir/out/default/hangs" -type f -name 'id:*' | wc -l)
  echo "$name: $(stat_of execs_done "$stats") executions, $(stat_of corpus_count "$stats") paths" \
    "($(stat_of bitmap_cvg "$stats") of the map), $crashes crash(es), $hangs hang(s) in $(stat_of run_time "$stats") s"
  [ "$hangs" -eq 0 ] || find "$dir/out/default/hangs" -type f -name 'id:*'
  if [ "$crashes" -ne 0 ]; then
    find "$dir/out/default/crashes" -type f -name 'id:*'
    exit 1
  fi
  [ "$status" -eq 0 ] || { tail -20 "$dir/afl.log"; exit 1; }
}

case "${1:-}" in
  build) shift; build "$@" ;;
  run) shift; run "$@" ;;
  *) echo "usage: $0 build SOURCE_DIR WORK_DIR NAME... | run WORK_DIR NAME SEEDS SECONDS" >&2; exit 2 ;;
esac
