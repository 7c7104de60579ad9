#!/usr/bin/env python3
"""Writes the example models of Tavisk (examples/*/*.inp).

Each model is described here by its header values and a function that gives
the material code of every element for every mining step; the script writes
the input file with its code blocks (row y = NY first, x = 1..NX left to
right, one row per line).  Run it from anywhere:

    python3 examples/make_examples.py

Codes: 'A'..'Z' select the materials in the order they are listed, '1' is a
mined-out element (an open entry, crosscut or face).

Only the Python 3 standard library is used.
"""

import os

HERE = os.path.dirname(os.path.abspath(__file__))
MINED = "1"


def number(v):
    """A value as the input file carries it: integers plain, reals in %g."""
    if isinstance(v, int):
        return str(v)
    return "%.10g" % v


def line(*values):
    return ", ".join(number(v) for v in values) + "\n"


def write_model(path, m):
    """Writes the input file of model m (a dict, see the models below)."""
    nx, ny = m["nx"], m["ny"]
    out = [m["title"].rstrip("\n") + "\n"]
    out.append(line(m["poisson"], m["modulus"], m["layer"], len(m["seams"]), m["units"], 0))
    out.append(line(len(m["materials"]), 0))
    for mat in m["materials"]:
        out.append(line(*mat))
    out.append(line(m["width"], nx, ny, m["gradient"]))
    for seam in m["seams"]:
        out.append(line(*seam))
    c = m["control"]
    out.append(line(c["relax"], c["tol"], c["max_iter"], 1, m["steps"], c.get("surface", 0),
                    c.get("off_seam", 0), 0, c.get("safety", 0), c.get("remote", 0),
                    c.get("energy", 0), 0, c.get("roof", 0)))
    out.append(line(*m["bc"]))  # north, east, south, west
    if c.get("off_seam", 0) > 0:
        out.append(line(*m["off_seam_grid"]))
    for step in range(1, m["steps"] + 1):
        for s in range(1, len(m["seams"]) + 1):
            grid = m["codes"](step, s)
            for y in range(ny, 0, -1):
                out.append("".join(grid[x][y] for x in range(1, nx + 1)) + "\n")
    with open(path, "w", newline="\n") as f:
        f.write("".join(out))


def coal_by_distance(mined, nx, ny, materials):
    """Codes of one seam: the mined elements as given (a dict (x, y) -> code),
    every other element the coal material of its distance from the nearest
    mined element (Chebyshev distance in elements less one: 0 at a rib, 1 one
    element in, ...), materials[d] for d below len(materials), the last one
    beyond.  (A mined element mirrored across a symmetry edge is never nearer
    than the element itself, so symmetry edges need no special care.)"""
    far = len(materials)
    dist = [[far] * (ny + 2) for _ in range(nx + 2)]
    queue = []
    for (x, y) in mined:
        dist[x][y] = -1
        queue.append((x, y))
    head = 0
    while head < len(queue):
        x, y = queue[head]
        head += 1
        d = dist[x][y] + 1
        if d >= far:
            continue
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                a, b = x + dx, y + dy
                if 1 <= a <= nx and 1 <= b <= ny and dist[a][b] > d:
                    dist[a][b] = d
                    queue.append((a, b))
    grid = [[None] * (ny + 1) for _ in range(nx + 1)]
    for x in range(1, nx + 1):
        for y in range(1, ny + 1):
            grid[x][y] = mined[(x, y)] if (x, y) in mined else materials[min(dist[x][y], far - 1)]
    return grid


# ---------------------------------------------------------------------------
# Room-and-pillar panel in strain-softening coal (unit system 1: feet and psi;
# the file holds inches and psi).  A quarter of a panel of 8 x 8 pillars,
# 50 ft x 50 ft on 70 ft centres with 20 ft entries and crosscuts, under
# 800 ft of cover in a 6 ft seam.  The west and south edges are the panel's
# centre lines; the north and east edges lie in 110 ft of solid coal (the
# barrier to the next panels), also symmetry edges, so the coal goes on as
# it would.  Each pillar grades from a weak, yielding rib (A) to a confined
# core (D).
# ---------------------------------------------------------------------------
def room_and_pillar():
    nx = ny = 80          # 5 ft elements: 400 ft x 400 ft
    pitch = 14            # 70 ft centres: 50 ft pillars, 20 ft entries
    last = 58             # the last entry ends at element 58

    def in_entry(i):
        return (i - 1) % pitch in (pitch - 2, pitch - 1, 0, 1)

    mined = {}
    for x in range(1, last + 1):
        for y in range(1, last + 1):
            if in_entry(x) or in_entry(y):
                mined[(x, y)] = MINED
    grid = coal_by_distance(mined, nx, ny, "ABCD")

    # Peak strengths from the in-situ coal strength of 900 psi and the usual
    # rib-to-core gradient 0.78 + 1.74 x / h for element centres 2.5, 7.5,
    # 12.5 and 17.5 ft in from the rib (h = 6 ft); coal modulus 300,000 psi.
    materials = [
        (2, 1350.0, 0.0045, 270.0, 0.018, 0.33),    # A rib: softens to 20 %
        (2, 2660.0, 0.00887, 1000.0, 0.03, 0.33),   # B
        (2, 3960.0, 0.0132, 2800.0, 0.04, 0.33),    # C
        (2, 5270.0, 0.01757, 5000.0, 0.05, 0.33),   # D core and solid coal: nearly plastic
    ]
    return {
        "title": "Room-and-pillar panel, 50 x 50 ft pillars on 70 ft centres, 800 ft cover, 6 ft seam",
        "poisson": 0.25, "modulus": 2.0e6, "layer": 360.0,     # psi, inches (30 ft laminations)
        "units": 1,
        "materials": materials,
        "width": 60.0, "nx": nx, "ny": ny, "gradient": 1.1 / 12.0,  # 1.1 psi/ft
        "seams": [(0.0, 0.0, -9600.0, 72.0)],                    # 800 ft deep, 6 ft thick
        "control": {"relax": 1.8, "tol": 1.0e-4, "max_iter": 5000, "safety": 1},
        "steps": 1,
        "bc": (1, 1, 1, 1),
        "codes": lambda step, s: grid,
    }


# ---------------------------------------------------------------------------
# Longwall panel advancing in four steps (unit system 3: meters and MPa; the
# file holds meters and Pascals).  A 200 m wide panel at 400 m depth in a 3 m
# seam; the south edge is the panel's centre line.  Two-entry gateroad: the
# panel-side entry, 30 m chain pillars with crosscuts every 50 m, the outer
# entry, then solid coal.  Every step advances the face 60 m; behind the face
# the extracted coal is strain-hardening gob (D), the face line itself and the
# gate entries are open.  The other edges lie in solid coal and are symmetry
# edges too, so the coal goes on as it would.  Safety factors give the
# stability of the chain pillars as the side abutment comes onto them, energy
# the energy released by each advance.
# ---------------------------------------------------------------------------
def longwall():
    nx, ny = 80, 40           # 5 m elements: 400 m x 200 m
    start = 7                 # the setup room: 30 m of solid coal to the west
    panel_side_entry, outer_entry = 21, 28
    gate_end = 76

    def codes(step):
        face = start + 12 * step - 1
        mined = {}
        for x in range(start, gate_end + 1):
            mined[(x, outer_entry)] = MINED
            mined[(x, panel_side_entry)] = MINED
            if (x - start) % 10 == 4:           # crosscuts through the chain pillars
                for y in range(panel_side_entry + 1, outer_entry):
                    mined[(x, y)] = MINED
        for x in range(start, face + 1):
            for y in range(1, panel_side_entry):
                mined[(x, y)] = MINED if x == face else "D"
        return coal_by_distance(mined, nx, ny, "ABC")

    grids = {step: codes(step) for step in range(1, 5)}
    # Coal modulus 2 GPa; peak strengths from 6.2 MPa in-situ strength and the
    # rib-to-core gradient for a 3 m seam (element centres 2.5 and 7.5 m in).
    materials = [
        (2, 14.0e6, 0.007, 3.0e6, 0.021, 0.3),    # A rib
        (2, 32.0e6, 0.016, 10.0e6, 0.048, 0.3),   # B
        (2, 50.0e6, 0.025, 40.0e6, 0.075, 0.3),   # C core and solid coal
        (5, 6.0e6, 1.0e9, 20.0e6, 1.0, 0.25),     # D gob: 6 MPa initial, 1 GPa final modulus at 20 MPa
    ]
    return {
        "title": "Longwall panel 200 m wide at 400 m depth, face advancing 60 m per step, strain-hardening gob",
        "poisson": 0.25, "modulus": 2.0e10, "layer": 10.0,
        "units": 3,
        "materials": materials,
        "width": 5.0, "nx": nx, "ny": ny, "gradient": 25000.0,   # 0.025 MPa/m
        "seams": [(0.0, 0.0, -400.0, 3.0)],
        "control": {"relax": 1.6, "tol": 1.0e-5, "max_iter": 5000, "safety": 1, "energy": 1},
        "steps": 4,
        "bc": (1, 1, 1, 1),
        "codes": lambda step, s: grids[step],
    }


# ---------------------------------------------------------------------------
# Two interacting seams with surface effects (unit system 2: meters and
# Pascals).  An upper seam at 100 m depth (2 m thick) was worked room-and-
# pillar with 15 m pillars on 20 m centres; a 150 m wide longwall panel is then
# taken in the lower seam 40 m below (2.5 m thick).  Step 1: the upper seam's
# workings and the lower seam's gate entries; step 2: the lower panel
# extracted, bi-linear gob behind a 5 m open face.  The whole layout is
# modelled (the stress transfer between seams does not mirror across
# symmetry edges); every edge lies in solid coal at least 40 m from the
# workings and is a symmetry edge, so that the solid coal behaves as if it
# went on.  Surface effects are on (shallow cover), and the remote
# displacements and strains show how the lower panel moves the upper seam.
# ---------------------------------------------------------------------------
def two_seams():
    nx, ny = 80, 60           # 5 m elements: 400 m x 300 m
    gate_south, gate_north = 15, 46
    face = 60

    def upper():
        mined = {}
        for x in range(11, 68):
            for y in range(11, 48):
                if (x - 11) % 4 == 0 or (y - 11) % 4 == 0:
                    mined[(x, y)] = MINED
        return coal_by_distance(mined, nx, ny, "AB")

    def lower(step):
        mined = {}
        for x in range(6, 76):
            mined[(x, gate_south)] = MINED
            mined[(x, gate_north)] = MINED
        if step == 2:
            for x in range(11, face + 1):
                for y in range(gate_south + 1, gate_north):
                    mined[(x, y)] = MINED if x == face else "E"
        return coal_by_distance(mined, nx, ny, "CD")

    grids = {(1, 1): upper(), (1, 2): lower(1), (2, 2): lower(2)}
    grids[(2, 1)] = grids[(1, 1)]
    # Coal modulus 2 GPa in both seams.
    materials = [
        (2, 17.0e6, 0.0085, 4.0e6, 0.0255, 0.3),  # A upper seam rib (2 m seam)
        (2, 43.0e6, 0.0215, 20.0e6, 0.0645, 0.3), # B upper seam core and solid coal
        (2, 15.0e6, 0.0075, 3.5e6, 0.0225, 0.3),  # C lower seam rib (2.5 m seam)
        (2, 37.0e6, 0.0185, 15.0e6, 0.0555, 0.3), # D lower seam core and solid coal
        (4, 1.0e6, 0.10, 2.0e8, 1.0, 0.25),       # E bi-linear gob: 1 MPa at 10 %, then 200 MPa per unit strain
    ]
    return {
        "title": "Two seams: room-and-pillar workings 100 m deep over a longwall panel 40 m below, surface effects",
        "poisson": 0.25, "modulus": 1.5e10, "layer": 8.0,
        "units": 2,
        "materials": materials,
        "width": 5.0, "nx": nx, "ny": ny, "gradient": 25000.0,
        "seams": [(0.0, 0.0, -100.0, 2.0), (0.0, 0.0, -140.0, 2.5)],
        "control": {"relax": 1.35, "tol": 1.0e-5, "max_iter": 5000, "surface": 1, "remote": 1},
        "steps": 2,
        "bc": (1, 1, 1, 1),
        "codes": lambda step, s: grids[(step, s)],
    }


MODELS = {
    "room-and-pillar/room_and_pillar.inp": room_and_pillar,
    "longwall/longwall.inp": longwall,
    "two-seams/two_seams.inp": two_seams,
}


def main():
    for rel, build in MODELS.items():
        path = os.path.join(HERE, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        write_model(path, build())
        print("wrote", os.path.relpath(path, os.getcwd()))


if __name__ == "__main__":
    main()
