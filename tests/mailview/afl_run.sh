#!/usr/bin/env bash
# The long fuzzing run: the HTML-to-pixels entry and the PDF open built
# with AFL++ in GCC mode (afl-g++) in a build folder of their own, then
# afl-fuzz on each, side by side, for FUZZ_SECONDS (1800 unless given).
# Fails when either run saved a crash or a hang.
#   afl_run.sh SOURCE_DIR WORK_DIR
set -euo pipefail
src=$1
work=$2
seconds=${FUZZ_SECONDS:-1800}
mkdir -p "$work"
cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=afl-gcc -DCMAKE_CXX_COMPILER=afl-g++ -DCMAKE_CXX_COMPILER_LAUNCHER= \
  -DCMAKE_C_COMPILER_LAUNCHER= -DKELV_BUILD_BENCH=OFF >"$work/configure.log"
cmake --build "$work/build" -j 3 --target afl_mailview_render afl_pdfview >"$work/build.log"

export AFL_SKIP_CPUFREQ=1 AFL_NO_UI=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 QT_QPA_PLATFORM=offscreen
run() {
  local name=$1 seeds=$2
  rm -rf "$work/out-$name"
  afl-fuzz -V "$seconds" -m none -t 5000 -i "$seeds" -o "$work/out-$name" -- \
    "$work/build/fuzz/$3" @@ >"$work/afl-$name.log" 2>&1
}
run render "$src/tests/data/mailview/fuzz/render" mailview/afl_mailview_render &
p1=$!
run pdf "$src/tests/data/pdfview/fuzz" pdfview/afl_pdfview &
p2=$!
wait $p1
wait $p2
status=0
for name in render pdf; do
  found=$(find "$work/out-$name" -path '*crashes/id:*' -o -path '*hangs/id:*' | wc -l)
  echo "$name: $found crash(es) or hang(s)"
  [ "$found" -eq 0 ] || status=1
done
exit $status
