#!/usr/bin/env bash
# Measures how `tavisk run` scales with the thread count and draws the plot
# docs/thread-scaling.png (speed-up over one thread against threads, one line
# per model).
#
#   scripts/thread-scaling.sh [TAVISK] [CASE...]     CASE = SEAMS:N (default 1:600 2:200)
#
# TAVISK defaults to build/release/tavisk (built by scripts/perf-table.sh).
# SCALING_THREADS lists the counts (default: 1 to the number of cores);
# each time is the best of SCALING_REPEAT runs (default 3: the machine may be
# shared).  The measurements are also written to build/thread-scaling.csv.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tavisk="${1:-$here/build/release/tavisk}"
[ $# -gt 0 ] && shift
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(1:600 2:200)
read -r -a counts <<< "${SCALING_THREADS:-$(seq -s ' ' 1 "$(nproc)")}"
repeat="${SCALING_REPEAT:-3}"
csv="$here/build/thread-scaling.csv"
mkdir -p "$here/build"
work="$(mktemp -d "${TMPDIR:-/tmp}/tavisk-scaling.XXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "case,threads,seconds" > "$csv"
for c in "${cases[@]}"; do
    seams="${c%%:*}"; n="${c##*:}"
    /usr/bin/python3 "$here/scripts/make_perf_model.py" "$n" "$seams" 2 "$work/model.inp"
    for t in "${counts[@]}"; do
        best=""
        for ((r = 0; r < repeat; ++r)); do
            /usr/bin/time -f "%e" -o "$work/time.txt" "$tavisk" run -q --threads "$t" "$work/model.inp" >/dev/null
            secs=$(tail -n 1 "$work/time.txt")
            if [ -z "$best" ] || awk -v a="$secs" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$secs; fi
        done
        echo "$seams seam(s) ${n}²,$t,$best" | tee -a "$csv"
    done
done

/usr/bin/python3 - "$csv" "$here/docs/thread-scaling.png" <<'PY'
import csv, sys
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt

rows = list(csv.DictReader(open(sys.argv[1])))
cases = {}
for r in rows:
    cases.setdefault(r["case"], []).append((int(r["threads"]), float(r["seconds"])))
fig, ax = plt.subplots(figsize=(6, 4), dpi=100)
top = 1
for name, points in cases.items():
    points.sort()
    base = dict(points).get(1, points[0][1])
    xs = [t for t, _ in points]
    ax.plot(xs, [base / s for _, s in points], marker="o", label=name)
    top = max(top, max(xs))
ax.plot([1, top], [1, top], linestyle=":", color="grey", label="ideal")
ax.set_xlabel("threads")
ax.set_ylabel("speed-up over one thread (wall clock)")
ax.set_title("tavisk run: speed-up against threads")
ax.set_xticks(range(1, top + 1))
ax.grid(True, alpha=0.3)
ax.legend()
fig.tight_layout()
fig.savefig(sys.argv[2])
print("wrote", sys.argv[2])
PY
