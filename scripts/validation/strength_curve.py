#!/usr/bin/python3
"""Plot and tabulate the strength of field-data coal pillars against the
pillar strength formula (docs/validation.md).

    /usr/bin/python3 scripts/validation/strength_curve.py BUILD/tests/pillar_strength_curve [OUT_DIR]

Runs the program for w/h 1-15 (4 and 8 elements across), writes
OUT_DIR/strength_curve.csv and OUT_DIR/strength_curve.png, and prints the
Markdown table for the document.  OUT_DIR defaults to docs/validation.
"""
import csv
import os
import subprocess
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

S1 = 900.0  # the program's in-situ strength, psi


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    program = sys.argv[1]
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "..", "..", "docs", "validation")
    os.makedirs(out, exist_ok=True)
    table = os.path.join(out, "strength_curve.csv")
    ratios = "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15"
    subprocess.run([program, "--wh", ratios, "--elements", "4,8", "--csv", table], check=True)
    with open(table, newline="") as f:
        rows = list(csv.DictReader(f))

    shapes = ["square", "rectangle 2:1", "rectangle 4:1", "strip"]
    colours = {"square": "C0", "rectangle 2:1": "C1", "rectangle 4:1": "C2", "strip": "C3"}
    fig, ax = plt.subplots(figsize=(8, 5.5))
    for shape in shapes:
        mine = [r for r in rows if r["shape"] == shape]
        wh = sorted({float(r["w/h"]) for r in mine})
        formula = [next(float(r["formula strength (psi)"]) for r in mine if float(r["w/h"]) == x) / S1 for x in wh]
        ax.plot(wh, formula, "-", color=colours[shape], label=shape + " (formula)")
        for n, marker in (("4", "o"), ("8", "s")):
            pts = [r for r in mine if r["elements across"] == n]
            ax.plot([float(r["w/h"]) for r in pts], [float(r["model strength (psi)"]) / S1 for r in pts], marker,
                    color=colours[shape], fillstyle="none" if n == "4" else "full", linestyle="none",
                    markersize=10 if n == "4" else 5,
                    label=f"{shape}, {n} elements across")
    ax.axvspan(2, 8, color="0.92", zorder=0)
    ax.set_xlabel("width / height")
    ax.set_ylabel("pillar strength / S1")
    ax.set_title("Field-data coal: model strength against S1 (0.64 + 0.54 w/h - 0.18 w\u00b2/(l h))")
    ax.legend(fontsize=7, ncol=2)
    ax.grid(True, alpha=0.3)
    fig.tight_layout()
    fig.savefig(os.path.join(out, "strength_curve.png"), dpi=110)

    print("| w/h | " + " | ".join(f"{s} formula | {s} 4 / 8 across" for s in shapes) + " |")
    print("|---:|" + "---:|---:|" * len(shapes))
    for x in sorted({float(r["w/h"]) for r in rows}):
        cells = []
        for shape in shapes:
            pts = {r["elements across"]: r for r in rows if r["shape"] == shape and float(r["w/h"]) == x}
            f = float(pts["4"]["formula strength (psi)"]) / S1

            def show(r):
                return f"{float(r['model strength (psi)']) / S1:.2f}" + ("*" if r["no peak"] else "")

            eight = show(pts["8"]) if "8" in pts else "-"
            cells.append(f"{f:.2f} | {show(pts['4'])} / {eight}")
        print(f"| {x:g} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
