#!/usr/bin/python3
"""Draws the six element stress laws of Tavisk for docs/mechanics.md.

    /usr/bin/python3 scripts/plot_laws.py [OUTPUT.png]

Each law is written here exactly as src/solver/stress_laws.h evaluates it
(properties P0..P4 in input order, strain = convergence / seam height), with
the properties of the bundled examples (metres and pascals), so the picture
shows what the calculation uses.  Needs numpy and matplotlib (Debian's
python3-matplotlib).  Default output: docs/material-laws.png.
"""
import math
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402


def linear_elastic_coal(p, e):
    return p[0] * e


def strain_softening(p, e):
    if e < p[1]:
        return p[0] / p[1] * e
    if e < p[3]:
        return (e - p[1]) / (p[3] - p[1]) * (p[2] - p[0]) + p[0]
    return p[2]


def elastic_plastic(p, e):
    if e < p[1]:
        return p[0] / p[1] * e
    return (e - p[1]) * p[2] + p[0]


def bilinear_gob(p, e):
    g = e / p[3]
    if g < p[1]:
        return p[0] / p[1] * g
    return (g - p[1]) * p[2] + p[0]


def strain_hardening_gob(p, e):
    b = (p[1] - p[0]) / p[2]
    return (math.exp(e / p[3] * b) - 1.0) * (p[0] / b)


def linear_elastic_gob(p, e):
    return e / p[2] * p[0]


# (type, name, law, properties, largest strain, the properties' meaning)
LAWS = [
    (1, "Linear elastic coal", linear_elastic_coal, [2.0e9, 0, 0, 0, 0], 0.02,
     "P0 = E = 2 GPa"),
    (2, "Strain-softening coal", strain_softening, [32e6, 0.016, 10e6, 0.048, 0], 0.07,
     "peak 32 MPa at 0.016, residual 10 MPa from 0.048"),
    (3, "Elastic-plastic coal", elastic_plastic, [20e6, 0.01, 50e6, 0, 0], 0.05,
     "peak 20 MPa at 0.01, plastic modulus 50 MPa"),
    (4, "Bi-linear hardening gob", bilinear_gob, [2e6, 0.2, 200e6, 1.0, 0], 0.4,
     "2 MPa at 0.2, then 200 MPa per unit strain; height factor 1"),
    (5, "Strain-hardening gob", strain_hardening_gob, [6e6, 1e9, 20e6, 1.0, 0], 0.12,
     "initial modulus 6 MPa, 1 GPa at 20 MPa; height factor 1"),
    (6, "Linear elastic gob", linear_elastic_gob, [100e6, 0, 1.0, 0, 0], 0.2,
     "modulus 100 MPa, height factor 1"),
]


def main():
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "docs", "material-laws.png")
    fig, axes = plt.subplots(2, 3, figsize=(13, 8))
    for ax, (t, name, law, p, top, meaning) in zip(axes.flat, LAWS):
        e = np.linspace(0.0, top, 600)
        s = np.array([law(p, x) for x in e]) / 1e6
        ax.plot(e, s, color="#0072B2", linewidth=2)
        if t in (2, 3):
            ax.plot([p[1]], [p[0] / 1e6], "o", color="#D55E00")
            ax.annotate("peak", (p[1], p[0] / 1e6), textcoords="offset points", xytext=(6, 6))
        ax.set_title(f"Type {t}: {name}\n{meaning}", fontsize=10)
        ax.set_xlabel("strain (convergence / seam height)")
        ax.set_ylabel("vertical stress (MPa)")
        ax.grid(True, color="#dddddd")
        ax.set_xlim(0, top)
        ax.locator_params(axis="x", nbins=5)
        ax.set_ylim(bottom=0)
    fig.suptitle("Element stress laws (positive in compression)", fontsize=14)
    fig.tight_layout()
    fig.savefig(out, dpi=90)
    print("Saved", out)


if __name__ == "__main__":
    main()
