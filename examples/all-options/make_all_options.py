#!/usr/bin/env python3
"""Writes all_options.inp and all_options.top, a small model with every option on.

Two seams 30 m apart under a hill, 20 x 20 elements of 5 m, three mining steps,
in metres and pascals (unit system 2):

  * seam 1 (Z = -250 m, 2.5 m thick): a longwall-like panel advancing east,
    rows y = 8..13; the face area of a step is mined out ('1'), what was mined
    in an earlier step has caved to gob ('C');
  * seam 2 (Z = -280 m, 2.0 m thick): room-and-pillar entries every fourth
    row and column, developed from the west in steps 2 and 3;
  * a fault between X grid lines 10 and 11 across the whole grid;
  * two off-seam planes, at Z = -100 m and Z = -5 m;
  * the topographic grid: 12 x 12 blocks of 10 m around the seams, a 15 m
    ridge over the panel and a shallow valley in the north-west.

Run:  python3 make_all_options.py   (writes the files next to this script)
"""
import math
import os

NX = NY = 20
STEPS = 3
HERE = os.path.dirname(os.path.abspath(__file__))

# Materials: index 0 'A', 1 'B', 2 'C', 3 'D'.
#   type, then the five values (unused ones 0)
MATERIALS = [
    (2, 25.0e6, 0.010, 8.0e6, 0.030, 0.30),   # A strain-softening coal
    (3, 20.0e6, 0.008, 1.0e8, 0.30, 0.0),     # B elastic-plastic coal (pillar band)
    (5, 2.0e6, 1.0e9, 20.0e6, 3.0, 0.25),     # C strain-hardening gob
    (1, 3.0e9, 1.2e9, 0.0, 0.0, 0.0),         # D linear elastic coal (barrier)
]


def seam1_code(step, x, y):
    """Seam 1: the panel face reaches x = 7, 12, 17 in steps 1, 2, 3."""
    face = {1: 7, 2: 12, 3: 17}
    if 8 <= y <= 13 and 3 <= x <= face[step]:
        mined_before = step > 1 and x <= face[step - 1]
        return 'C' if mined_before else '1'
    if x <= 2:
        return 'D'
    if 14 <= y <= 15:
        return 'B'
    return 'A'


def seam2_code(step, x, y):
    """Seam 2: entries on rows and columns 3, 7, 11, 15 up to a developed x."""
    developed = {1: 0, 2: 9, 3: 17}[step]
    entry = (x % 4 == 3) or (y % 4 == 3)
    if entry and 3 <= x <= developed and 3 <= y <= 17:
        return '1'
    return 'A'


def write_inp(path):
    lines = [
        "All options: two seams under a hill, topography, off-seam planes, fault",
        "0.25, 2.0e10, 10.0, 2, 2, 0",           # Poisson, E, layer thickness, seams, units, no coal sets
        "%i, 0" % len(MATERIALS),
    ]
    for t, *v in MATERIALS:
        lines.append("%i, %s" % (t, ", ".join("%g" % p for p in v)))
    lines += [
        "5.0, %i, %i, 25000.0" % (NX, NY),        # element width, NX, NY, stress gradient (Pa/m)
        "0.0, 0.0, -250.0, 2.5",                 # seam 1: X, Y, Z, thickness
        "0.0, 0.0, -280.0, 2.0",                 # seam 2
        # relax, convergence, max iterations, start step, steps, surface, planes,
        # topography, safety factors, remote strains, energy, fault, roof stresses
        "1.4, 1.0e-6, 5000, 1, %i, 1, 2, 1, 1, 1, 1, 1, 1" % STEPS,
        "0, 0, 0, 0",                            # boundary conditions N, E, S, W
        "100, 10.0, 10, 10, 0.0, 0.0, -100.0, -5.0",  # off-seam grid, planes at Z = -100 and -5
        "1, 11, %i, 10, 1" % NY,                 # fault parallel to Y between X lines 10 and 11
    ]
    text = "\n".join(lines) + "\n"
    for step in range(1, STEPS + 1):
        for code in (seam1_code, seam2_code):
            for y in range(NY, 0, -1):
                text += "".join(code(step, x, y) for x in range(1, NX + 1)) + "\n"
    with open(path, "w", newline="\n") as f:
        f.write(text)


def elevation(i, j):
    """Ground elevation of block (i, j), measured like the datum (250 m above seam 1)."""
    x = -10.0 + (i - 0.5) * 10.0
    y = -10.0 + (j - 0.5) * 10.0
    ridge = 15.0 * math.exp(-((y - 52.0) ** 2) / (2 * 18.0 ** 2))
    valley = -6.0 * math.exp(-((x - 10.0) ** 2 + (y - 95.0) ** 2) / (2 * 20.0 ** 2))
    return 250.0 + ridge + valley


def write_top(path):
    nb = 12
    text = "1,%i, 10.0, %i, %i, -10.0, -10.0, 250.0\n" % (nb * nb, nb, nb)
    text += "Ground surface over the all-options model, blocks of 10 m from (-10, -10)\n"
    text += "Elevations above seam 1 level; block column outer, block row inner\n"
    for i in range(1, nb + 1):
        for j in range(1, nb + 1):
            text += "%10.3f\n" % elevation(i, j)
    with open(path, "w", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    write_inp(os.path.join(HERE, "all_options.inp"))
    write_top(os.path.join(HERE, "all_options.top"))
