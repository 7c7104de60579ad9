#!/usr/bin/env bash
# Installs what is missing, builds Tavisk and runs every test:
#   0. the layer check of the sources (scripts/check-layers.sh);
#   1. the normal build (engine, command line, window, benchmarks) and its tests;
#   2. the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. the tests of the threaded kernels built with ThreadSanitizer;
#   4. a short libFuzzer run of the input-file reader (clang).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
mkdir -p "$here/build"
export QT_QPA_PLATFORM=offscreen
jobs="$(nproc)"

echo "== layers: no include goes up"
"$here/scripts/check-layers.sh"

echo "== normal build and tests"
"$here/scripts/build.sh" "$here/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$here/build/test" && ctest --no-tests=error --output-on-failure -j "$jobs")

echo "== address + undefined-behaviour sanitizer build and tests"
"$here/scripts/build.sh" "$here/build/asan" -DCMAKE_BUILD_TYPE=Debug -DTAVISK_SANITIZE=ON -DTAVISK_BENCH=OFF
# Qt and the system's font libraries keep some memory to the end of the
# process on purpose; leaks are checked in the engine tests only.
(cd "$here/build/asan" && ASAN_OPTIONS=detect_leaks=1 ctest --no-tests=error --output-on-failure -j "$jobs" -E '^(Gui|Window)')
(cd "$here/build/asan" && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j "$jobs" -R '^(Gui|Window)' || exit 1)

echo "== thread sanitizer: the threaded kernels' tests"
# Only the programs and tests that run kernels on several threads (threading
# forced on their small grids); a few minutes on two cores.
cmake -S "$here" -B "$here/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVISK_TSAN=ON \
    -DTAVISK_BENCH=OFF -DTAVISK_GUI=OFF > "$here/build/tsan.configure.log" 2>&1 || { cat "$here/build/tsan.configure.log"; exit 1; }
cmake --build "$here/build/tsan" -j "$jobs" --target test_core test_solver test_evaluation test_run test_results test_reports
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
"$here/build/tsan/tests/test_core" --gtest_filter='Lenders.*'
"$here/build/tsan/tests/test_solver" --gtest_filter='ForcedThreads.*:SweepPipeline.*:LentRuns.*:ThreadedProjection.*:LaneSweep.*:ThreadedColumns.*'
"$here/build/tsan/tests/test_evaluation" --gtest_filter='ThreadedEvaluation.*'
"$here/build/tsan/tests/test_run" --gtest_filter='ThreadedExamples.*:SeamsBeside.*'
"$here/build/tsan/tests/test_results" --gtest_filter='ThreadedResultRead.*'
"$here/build/tsan/tests/test_reports" --gtest_filter='ThreadedResultWrite.*'
unset TSAN_OPTIONS

echo "== fuzzing the input reader"
"$here/scripts/fuzz.sh" 60
