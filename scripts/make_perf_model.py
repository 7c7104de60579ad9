#!/usr/bin/env python3
"""Writes a generated model for timing runs of Tavisk.

    python3 scripts/make_perf_model.py N SEAMS STEPS OUT.inp

N x N elements of 10 m, metres and pascals (unit system 2), every edge a
symmetry edge.  The layout scales with the grid:

  room-and-pillar seam (60 m deep, 2 m thick; the upper seam when SEAMS = 2):
    workings over the middle three fifths of the grid, 20 m rooms on 60 m
    centres (40 m square pillars); coal next to an opening is rib coal (A),
    the rest core and solid coal (B);
  longwall seam (100 m deep, 2.5 m thick; the lower seam when SEAMS = 2, the
  only one when SEAMS = 1):
    longwall panels 250 m wide between two-entry gate roads (a 30 m chain
    pillar) on 300 m centres over the middle four fifths of the grid; step 1
    drives the gate roads, steps 2..STEPS extract the panels in equal
    advances (bi-linear gob E behind an open face); rib coal C, core D.

Surface effects are on, and remote strains with two seams; the other options
are off.

Only the Python 3 standard library is used.
"""

import sys

MATERIALS = [
    (2, 17.0e6, 0.0085, 4.0e6, 0.0255, 0.3),   # A upper seam rib
    (2, 43.0e6, 0.0215, 20.0e6, 0.0645, 0.3),  # B upper seam core and solid coal
    (2, 15.0e6, 0.0075, 3.5e6, 0.0225, 0.3),   # C lower seam rib
    (2, 37.0e6, 0.0185, 15.0e6, 0.0555, 0.3),  # D lower seam core and solid coal
    (4, 1.0e6, 0.10, 2.0e8, 1.0, 0.25),        # E bi-linear gob
]


def number(v):
    if isinstance(v, int):
        return str(v)
    return "%.10g" % v


def line(*values):
    return ", ".join(number(v) for v in values) + "\n"


def layout(kind, steps, n, step, x, y):
    """'1' mined, 'E' gob, 'c' coal (before ribs are marked)."""
    if kind == "room-and-pillar":
        lo, hi = n // 5 + 1, 4 * n // 5
        if lo <= x <= hi and lo <= y <= hi and ((x - lo) % 6 < 2 or (y - lo) % 6 < 2):
            return "1"
        return "c"
    # Longwall panels 25 elements (250 m) wide between gate roads of two
    # entries around a 3-element chain pillar, on 30-element centres, over
    # the middle four fifths of the grid.
    first, last = n // 10 + 1, 9 * n // 10
    if not (first <= x <= last and first <= y <= last):
        return "c"
    r = (y - first) % 30
    if r == 0 or r == 4:
        return "1"
    if step >= 2 and r >= 5 and x > first:
        face = first + ((last - first) * (step - 1)) // (steps - 1)
        if x == face:
            return "1"
        if x < face:
            return "E"
    return "c"


SEAMS = {  # kind: (x, y, z, thickness), rib and core material
    "room-and-pillar": ((0.0, 0.0, -60.0, 2.0), "A", "B"),
    "longwall": ((0.0, 0.0, -100.0, 2.5), "C", "D"),
}


def seam_codes(n, kind, steps, step):
    base = [[layout(kind, steps, n, step, x, y) for y in range(n + 2)] for x in range(n + 2)]
    rib, core = SEAMS[kind][1], SEAMS[kind][2]
    rows = []
    for y in range(n, 0, -1):
        row = []
        for x in range(1, n + 1):
            c = base[x][y]
            if c == "c":
                near = any(base[a][b] != "c"
                           for a in (x - 1, x, x + 1) for b in (y - 1, y, y + 1)
                           if 1 <= a <= n and 1 <= b <= n)
                c = rib if near else core
            row.append(c)
        rows.append("".join(row) + "\n")
    return rows


def write_model(n, seams, steps, path):
    out = ["Generated model: %d x %d elements, %d seam(s), %d step(s)\n" % (n, n, seams, steps)]
    out.append(line(0.25, 1.5e10, 25.0, seams, 2, 0))
    out.append(line(len(MATERIALS), 0))
    for m in MATERIALS:
        out.append(line(*m))
    out.append(line(10.0, n, n, 25000.0))
    kinds = ["longwall"] if seams == 1 else ["room-and-pillar", "longwall"]
    for kind in kinds:
        out.append(line(*SEAMS[kind][0]))
    remote = 1 if seams > 1 else 0
    out.append(line(1.3, 1.0e-5, 5000, 1, steps, 1, 0, 0, 0, remote, 0, 0, 0))
    out.append(line(1, 1, 1, 1))
    for step in range(1, steps + 1):
        for kind in kinds:
            out.extend(seam_codes(n, kind, steps, step))
    with open(path, "w", newline="\n") as f:
        f.write("".join(out))


def main():
    if len(sys.argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    n, seams, steps = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    # The layouts are a room-and-pillar seam over a longwall seam: a third
    # seam would have no layout, and the file would not read.
    if seams not in (1, 2) or n < 10 or steps < 1:
        sys.stderr.write("make_perf_model.py: SEAMS must be 1 or 2, N at least 10 and STEPS at least 1\n")
        return 2
    write_model(n, seams, steps, sys.argv[4])
    return 0


if __name__ == "__main__":
    sys.exit(main())
