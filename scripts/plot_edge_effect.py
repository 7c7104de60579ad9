#!/usr/bin/python3
"""Draws the effect of a grid edge that is not a symmetry edge, for docs/mechanics.md.

    /usr/bin/python3 scripts/plot_edge_effect.py TAVISK [OUTPUT.png]

Builds and runs, with the tavisk program TAVISK, a section 1000 ft long and 100 ft
wide at 1000 ft cover (7 ft seam, elastic coal of 300 000 psi, 31.46 ft lamination,
10 ft elements): the west edge is open (zero convergence), the other edges are
symmetry edges, and step 2 turns the east half into gob (a 1000 ft panel whose centre
line is the east edge).  It plots the run's vertical stress along the section at
both steps with the edge's effect as src/build/model_edges.cpp computes it,
sigma0 (1 - r^(x/a + 1/2)), the 2 % distance, the side abutment's 5 sqrt(H) from
the rib and the margin that fit = { margin = "auto" } would give (whole elements).  Needs matplotlib
(Debian's python3-matplotlib).  Default output: docs/edge-effect.png.
"""
import csv
import math
import os
import subprocess
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

DEPTH, GRADIENT, SEAM, ELEMENT = 1000.0, 1.1, 7.0, 10.0  # ft, psi/ft, ft, ft
MODULUS, NU, LAMINATION, COAL = 3.0e6, 0.25, 31.46, 300000.0
RIB = 500.0

DESCRIPTION = f"""title = "Edge effect"
[units]
length = "ft"
stress = "psi"
[rock]
poissons_ratio = {NU}
modulus = {MODULUS:.0f}
lamination = {LAMINATION}
stress_gradient = {GRADIENT}
[[material]]
name = "coal"
law = "elastic-plastic coal"
peak_stress = 5000
peak_strain = {5000 / COAL:.7f}
plastic_modulus = 0
poissons_ratio = 0.3
[[gob]]
name = "gob"
law = "strain-hardening"
bulking_factor = 1.3
initial_modulus = 2105
depth = {DEPTH:.0f}
[grid]
element = {ELEMENT:.0f}
extent = {{ x = [0, 1000], y = [0, 100] }}
symmetry = ["north", "east", "south"]
[[seam]]
name = "seam"
depth = {DEPTH:.0f}
thickness = {SEAM:.0f}
fill = "coal"
[[step]]
name = "before the panel"
  [[step.change]]
  rectangle = {{ x = [990, 1000], y = [0, 100] }}
[[step]]
name = "panel"
  [[step.change]]
  rectangle = {{ x = [{RIB:.0f}, 1000], y = [0, 100] }}
  to = "gob"
"""


def decay():
    """r of model_edges.cpp: the edge's effect falls by r per element."""
    t = LAMINATION * 12  # the input file's inches
    lam = math.sqrt(t * t / ((1 - NU * NU) * 12))
    length2 = lam * MODULUS * SEAM * 12 / (2 * COAL)
    q = length2 / (ELEMENT * 12) ** 2
    b = 2 + 1 / q
    return 2 / (b + math.sqrt(b * b - 4))


def run_profile(tavisk, folder):
    path = os.path.join(folder, "edge.toml")
    with open(path, "w") as f:
        f.write(DESCRIPTION)
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "check": True}
    subprocess.run([tavisk, "build", path], **quiet)
    inp = os.path.join(folder, "edge.inp")
    subprocess.run([tavisk, "run", "--quiet", "--no-summary", inp], **quiet)
    prefix = os.path.join(folder, "profile")
    subprocess.run([tavisk, "profile", inp, "--from", "0,55", "--to", "1000,55", "-o", prefix], **quiet)
    rows = {}
    with open(prefix + ".csv") as f:
        for row in csv.DictReader(f):
            x = int(row["element x"])
            values = [float(v) for k, v in row.items() if k.startswith("Total Vertical Stress")]
            rows[x] = values
    return [((x - 0.5) * ELEMENT, rows[x]) for x in sorted(rows)]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tavisk = os.path.abspath(sys.argv[1])
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "docs", "edge-effect.png")
    with tempfile.TemporaryDirectory() as folder:
        samples = run_profile(tavisk, folder)
    sigma0 = DEPTH * GRADIENT
    r = decay()
    two_percent = (math.log(0.02) / math.log(r) - 0.5) * ELEMENT
    extent = 5 * math.sqrt(DEPTH)
    xs = [x for x, _ in samples]
    fig, ax = plt.subplots(figsize=(9, 4.8), dpi=110)
    ax.step(xs, [v[0] for _, v in samples], where="mid", color="#1f77b4", label="run, before the panel")
    ax.step(xs, [v[1] for _, v in samples], where="mid", color="#d62728", label="run, panel mined (gob east of the rib)")
    fine = [i * 0.5 for i in range(0, 2 * int(RIB))]
    ax.plot(fine, [sigma0 * (1 - r ** (x / ELEMENT + 0.5)) for x in fine], color="black", lw=0.8, ls="--",
            label=f"edge effect σ0 (1 − r^(x/a + ½)), r = {r:.3f}")
    ax.axhline(sigma0, color="grey", lw=0.8)
    ax.axhline(0.98 * sigma0, color="grey", lw=0.6, ls=":")
    ax.text(990, sigma0 * 0.985, "98 % of the cover stress", ha="right", va="top", fontsize=8, color="grey")
    top = 1.6 * sigma0
    ax.axvline(two_percent, color="black", lw=0.8, ls=":")
    ax.text(two_percent + 8, 0.45 * sigma0, f"edge effect\n2 % at {two_percent:.0f} ft", fontsize=8)
    ax.axvline(RIB, color="#d62728", lw=0.8)
    ax.axvspan(RIB - extent, RIB, color="#d62728", alpha=0.08)
    ax.text(RIB - extent / 2, 0.6 * sigma0, f"side abutment\n5 √H = {extent:.0f} ft", ha="center", fontsize=8)
    ax.text(RIB + 8, 1.5 * sigma0, "rib", fontsize=8, color="#d62728")
    peak = max(v[1] for _, v in samples)
    ax.text(RIB - 8, 1.2 * sigma0, f"peak {peak:.0f} psi\n(off the scale)", ha="right", fontsize=8, color="#d62728")
    margin = math.ceil((extent + two_percent) / ELEMENT - 1e-9) * ELEMENT  # whole elements, as the builder
    ax.annotate("", xy=(RIB - margin, 0.25 * sigma0), xytext=(RIB, 0.25 * sigma0),
                arrowprops={"arrowstyle": "<->", "lw": 0.8})
    ax.text(RIB - margin / 2, 0.28 * sigma0, f'margin "auto" = {extent:.0f} + {two_percent:.0f} → {margin:.0f} ft',
            ha="center", fontsize=8)
    ax.set_xlim(0, 1000)
    ax.set_ylim(0, top)
    ax.set_xlabel("distance from the west edge (ft; zero convergence there)")
    ax.set_ylabel("vertical stress (psi)")
    ax.set_title("A grid edge that is not a symmetry edge: 1000 ft cover, 7 ft seam, 31.46 ft lamination", fontsize=10)
    ax.legend(loc="upper left", fontsize=8)
    fig.tight_layout()
    fig.savefig(out)
    print(f"Saved {out}", file=sys.stderr)


if __name__ == "__main__":
    main()
