#!/usr/bin/env bash
# Times `tavisk run` on generated models and prints a Markdown table of run
# time (wall clock, one column per thread count, and CPU on one thread), peak
# memory (MB = 2^20 bytes, the largest over the thread counts), the program's
# own memory before it reads a model, the memory of the model's own grids,
# the run's memory over its grids and the SOR sweeps.
#
#   scripts/perf-table.sh [CASE...]        CASE = SEAMS:N, e.g. 2:400
#
# PERF_THREADS lists the thread counts (default "1 2"); each run time is the
# best of PERF_REPEAT runs (default 1; the machine may be shared).
#
# Without arguments: one seam at 100, 200, 400, 800 and 1000 elements a side,
# two seams at 100, 200, 400, 800 and 1000.  The models come from
# scripts/make_perf_model.py: 10 m elements, two steps, surface effects on,
# remote strains on for two seams (room-and-pillar workings in the upper seam
# 60 m deep, longwall panels in the lower seam 100 m deep).  A case that runs
# longer than PERF_TIMEOUT seconds (default 1200) is stopped and shown as such.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
timeout_s="${PERF_TIMEOUT:-1200}"
steps=2
read -r -a thread_counts <<< "${PERF_THREADS:-1 2}"
repeat="${PERF_REPEAT:-1}"

mkdir -p "$here/build"
"$here/scripts/build.sh" "$here/build/release" -DCMAKE_BUILD_TYPE=Release -DTAVISK_TESTS=OFF \
    -DTAVISK_BENCH=OFF >/dev/null
tavisk="$here/build/release/tavisk"

cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(1:100 1:200 1:400 1:800 1:1000 2:100 2:200 2:400 2:800 2:1000)

work="$(mktemp -d "${TMPDIR:-/tmp}/tavisk-perf.XXXXXX")"
trap 'rm -rf "$work"' EXIT

head="| grid | seams | elements |"; rule="|---:|---:|---:|"
for t in "${thread_counts[@]}"; do head+=" run time, $t thread$([ "$t" = 1 ] || echo s) (s) |"; rule+="---:|"; done
# The program's own memory (code, libraries, start-up) before it reads a
# model, so that the run's memory can be set against its grids.
/usr/bin/time -f "%M" -o "$work/base.txt" "$tavisk" --version >/dev/null
base_kb=$(tail -n 1 "$work/base.txt")
echo "$head CPU time, ${thread_counts[0]} thread$([ "${thread_counts[0]}" = 1 ] || echo s) (s) | peak memory (MB) | of it the program (MB) | grid memory (MB) | (peak − program) / grids | SOR sweeps |"
echo "$rule---:|---:|---:|---:|---:|---:|"
for c in "${cases[@]}"; do
    seams="${c%%:*}"; n="${c##*:}"
    dir="$work/$seams-$n"; mkdir -p "$dir"
    /usr/bin/python3 "$here/scripts/make_perf_model.py" "$n" "$seams" "$steps" "$dir/model.inp"
    # The run's own grids (InitializeData): convergence and its saved copy
    # with a border of one element, the block average, seam, overburden,
    # mirror-image and interseam stresses, and with remote strains (two
    # seams) five more grids, all doubles; one byte per material code.
    grid_mb=$(awk -v s="$seams" -v n="$n" 'BEGIN {
        d = 2 * s * (n + 2) * (n + 2) + n * n + 4 * s * n * n + (s > 1 ? 5 * s * n * n : 0);
        printf "%.1f", (8 * d + s * n * n) / 1048576 }')
    row="| ${n}² | $seams | $((seams * n * n)) |"
    cpu=""; peak_kb=0; failed=""
    for t in "${thread_counts[@]}"; do
        best=""
        for ((r = 0; r < repeat; ++r)); do
            status=0
            /usr/bin/time -f "%e %M %U %S" -o "$dir/time.txt" timeout "$timeout_s" "$tavisk" run -q --threads "$t" \
                "$dir/model.inp" >"$dir/stdout.txt" 2>"$dir/stderr.txt" || status=$?
            if [ "$status" -ne 0 ]; then
                failed="failed (status $status)"
                [ "$status" -eq 124 ] && failed="stopped after $timeout_s s"
                break 2
            fi
            read -r secs kb user sys < <(tail -n 1 "$dir/time.txt")
            [ "$kb" -gt "$peak_kb" ] && peak_kb=$kb
            if [ -z "$best" ] || awk -v a="$secs" -v b="$best" 'BEGIN { exit !(a < b) }'; then
                best=$secs
                [ "$t" = "${thread_counts[0]}" ] && cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
            fi
        done
        row+=" $best |"
    done
    if [ -n "$failed" ]; then
        echo "| ${n}² | $seams | $((seams * n * n)) | $failed | | | | $grid_mb | | |"
        continue
    fi
    sweeps=$(awk '/SOR took [0-9]+ iterations/ { for (i = 1; i < NF; ++i) if ($i == "took") s += $(i + 1) }
                  END { print s + 0 }' "$dir/model.out")
    peak_mb=$(awk -v k="$peak_kb" 'BEGIN { printf "%.1f", k / 1024 }')
    base_mb=$(awk -v k="$base_kb" 'BEGIN { printf "%.1f", k / 1024 }')
    ratio=$(awk -v p="$peak_kb" -v b="$base_kb" -v g="$grid_mb" 'BEGIN { printf "%.2f", (p - b) / 1024 / g }')
    echo "$row $cpu | $peak_mb | $base_mb | $grid_mb | $ratio | $sweeps |"
done
