#!/usr/bin/env bash
# Fuzzes the input-file reader: scripts/fuzz.sh [SECONDS]   (default 60)
#
# Builds fuzz/fuzz_read_input with clang++-14, libFuzzer and the address and
# undefined-behaviour sanitizers into build/fuzz, seeds the corpus with every
# example model and test fixture, and runs for the given number of seconds.
# Exits non-zero when the fuzzer finds a crash, a leak, a hang or undefined
# behaviour; the input that caused it is left in build/fuzz/artifacts/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build="$here/build/fuzz"
mkdir -p "$build"

# Coverage instrumentation for the engine as well as for the target itself.

cmake -S "$here" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
  -DTAVISK_FUZZ=ON -DTAVISK_SANITIZE=ON \
  -DTAVISK_TESTS=OFF -DTAVISK_BENCH=OFF -DTAVISK_GUI=OFF \
  > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --target fuzz_read_input -j "$(nproc)"

corpus="$build/corpus"
mkdir -p "$corpus" "$build/artifacts"
while IFS= read -r -d '' seed; do
  cp -n "$seed" "$corpus/$(basename "$(dirname "$seed")")_$(basename "$seed")" 2>/dev/null || true
done < <(find "$here/examples" "$here/tests/input/data" -name '*.inp' -print0 2>/dev/null)

echo "Fuzzing the input reader for $seconds s"
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
"$build/fuzz_read_input" \
  -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$build/artifacts/" \
  "$corpus"
