#!/usr/bin/python3
"""A study in one page: build the longwall example, make its laminations thicker, run it, draw a map of
the vertical stress and a profile across the panel, and list the five pillars of lowest safety factor.

    PYTHONPATH=build/dev/python /usr/bin/python3 examples/python/quickstart.py [OUTPUT_FOLDER]

Writes quickstart_map.png and quickstart_profile.png into OUTPUT_FOLDER (default: the current folder).
"""

from __future__ import annotations

import pathlib
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import tavisk  # noqa: E402


def main(out: pathlib.Path) -> None:
    here = pathlib.Path(__file__).resolve().parent
    model = tavisk.build(here.parent / "longwall" / "longwall.toml")
    model.rock.lamination = 20  # metres, checked against the engine's valid range when set

    def progress(p: tavisk.Progress) -> None:
        print("\r%-79s" % ("step %d/%d  level %d  %s" % (p.step, p.steps, p.level, p.phase))[:79], end="", file=sys.stderr)

    results = model.run(threads=2, progress=progress)
    print(file=sys.stderr)
    ds = results.dataset()
    last = ds.sizes["step"]
    stress = ds.stress.sel(step=last, seam=1)

    # A map of the last step in model coordinates.
    fig, ax = plt.subplots(figsize=(8, 4.5))
    mesh = ax.pcolormesh(ds.easting.sel(seam=1), ds.northing.sel(seam=1), stress, shading="nearest", cmap="viridis")
    fig.colorbar(mesh, label="vertical stress (%s)" % stress.attrs["units"])
    ax.set_aspect("equal")
    ax.set_title("%s\n%s" % (ds.attrs["title"][:70], str(ds.step_name.sel(step=last).item())), fontsize=9)
    ax.set_xlabel("x (%s)" % ds.attrs["length_unit"])
    ax.set_ylabel("y (%s)" % ds.attrs["length_unit"])
    fig.savefig(out / "quickstart_map.png", dpi=120, bbox_inches="tight")

    # A profile along Y through the middle of the panel, for every step.
    fig, ax = plt.subplots(figsize=(8, 4))
    middle = ds.sizes["x"] // 2
    for step in ds.step.values:
        line = ds.stress.sel(step=step, seam=1, x=middle)
        ax.plot(ds.northing.sel(seam=1), line, label=str(ds.step_name.sel(step=step).item()))
    ax.set_xlabel("y (%s)" % ds.attrs["length_unit"])
    ax.set_ylabel("vertical stress (%s)" % ds.stress.attrs["units"])
    ax.legend(fontsize=8)
    fig.savefig(out / "quickstart_profile.png", dpi=120, bbox_inches="tight")

    # The pillar table's worst five: lowest stress safety factor at the last step.
    pillars = results.pillars()
    rated = pillars[(pillars["step"] == last) & ~np.isnan(pillars["stress_factor"])]
    print("pillar  step  width  length  mean stress  safety factor")
    for p in np.sort(rated, order="stress_factor")[:5]:
        print("%6d  %4d  %5.1f  %6.1f  %11.3g  %13.2f" % (p["id"], p["step"], p["width"], p["length"],
                                                          p["mean_stress"], p["stress_factor"]))
    print("maps: %s, %s" % (out / "quickstart_map.png", out / "quickstart_profile.png"))


if __name__ == "__main__":
    main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "."))
