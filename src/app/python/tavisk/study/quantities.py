"""Quantities of interest, taken from one run's results on the worker.

Each quantity reduces a run to one number, so that thousands of runs travel
back to the client as a table.  Positions (points, polygons, sections) are in
the model's coordinates and length unit, as the maps and profiles show them.

- least-pillar-factor: the least stress factor of the pillar table among the
  pillars (not the abutment) whose centre lies in the region or polygon;
  a pillar past its peak has failed and counts as factor 0.
- pillars-below: how many such pillars have a factor below `factor` (past
  their peak included).
- largest-convergence: the largest convergence of the seam at the step.
- value-at: a result column at the element holding a point.
- subsidence-at: the vertical displacement of an off-seam plane (the one at
  the surface) at a point.
- abutment-extent, gob-load: the side-abutment extent (D90) and the gob's
  share of the cover load along a section line from the panel's centre line
  into the solid coal, measured as `tavisk calibrate` measures its section.
- reduce: min, max or mean of a result column over a region or polygon.
"""

from __future__ import annotations

import math

import numpy as np

from .study_file import Quantity


class QuantityError(Exception):
    """A quantity that this run's results cannot give (a point off the grid,
    a column the run did not write); recorded with the run, not fatal."""


def inside_polygon(px: np.ndarray, py: np.ndarray, poly: list[tuple[float, float]]) -> np.ndarray:
    """Even-odd rule: whether each point lies inside the polygon."""
    px, py = np.asarray(px, dtype=float), np.asarray(py, dtype=float)
    inside = np.zeros(px.shape, dtype=bool)
    n = len(poly)
    for i in range(n):
        x1, y1 = poly[i]
        x2, y2 = poly[(i + 1) % n]
        crosses = (y1 > py) != (y2 > py)
        with np.errstate(divide="ignore", invalid="ignore"):
            xs = x1 + (py - y1) * (x2 - x1) / (y2 - y1)
        inside ^= crosses & (px < xs)
    return inside


def _step_index(view, q: Quantity) -> int:
    steps = view.promised_steps
    s = q.options["step"]
    if s == -1:
        s = steps
    if not 1 <= s <= steps:
        raise QuantityError(f"{q.name}: step {s} is not a step of the model (1 to {steps})")
    if s > view.steps:
        raise QuantityError(f"{q.name}: step {s} did not complete")
    return s - 1


def _seam_index(view, q: Quantity) -> int:
    seam = q.options["seam"]
    names = view.seam_names
    if isinstance(seam, str):
        if seam not in names:
            raise QuantityError(f"{q.name}: no seam named {seam!r} (seams: {', '.join(names)})")
        return names.index(seam)
    if not 1 <= seam <= len(names):
        raise QuantityError(f"{q.name}: seam {seam} is not a seam of the model (1 to {len(names)})")
    return seam - 1


def _cell(view, seam: int, point: tuple[float, float], name: str) -> tuple[int, int]:
    x, y = view.centres(seam)
    half = view.element / 2 * (1 + 1e-9)
    i = int(np.argmin(np.abs(x - point[0])))
    j = int(np.argmin(np.abs(y - point[1])))
    if abs(x[i] - point[0]) > half or abs(y[j] - point[1]) > half:
        raise QuantityError(f"{name}: the point ({point[0]:.10g}, {point[1]:.10g}) lies outside seam {seam + 1}'s grid")
    return j, i


def _pillar_factors(view, q: Quantity) -> np.ndarray:
    step, seam = _step_index(view, q) + 1, _seam_index(view, q) + 1
    p = view.pillars()
    sel = (p["step"] == step) & (p["seam"] == seam) & ~p["abutment"] & p["has_factor"]
    if "polygon" in q.options:
        sel &= inside_polygon(p["x"], p["y"], q.options["polygon"])
    return np.where(p["past_peak"][sel], 0.0, p["stress_sf"][sel])


def measure(view, q: Quantity) -> float:
    """The value of quantity `q` for one run's results (`view`, see engine.py)."""
    k = q.kind
    if k == "least-pillar-factor":
        f = _pillar_factors(view, q)
        if not f.size:
            raise QuantityError(f"{q.name}: no pillar with a factor at that step and seam")
        return float(f.min())
    if k == "pillars-below":
        return float(np.count_nonzero(_pillar_factors(view, q) < q.options["factor"]))
    step, seam = _step_index(view, q), _seam_index(view, q)
    if k == "largest-convergence":
        return float(np.nanmax(view.column("convergence", step, seam)))
    if k == "value-at":
        j, i = _cell(view, seam, q.options["point"], q.name)
        return float(view.column(q.options["column"], step, seam)[j, i])
    if k == "reduce":
        grid = view.column(q.options["column"], step, seam)
        if "polygon" in q.options:
            x, y = view.centres(seam)
            xx, yy = np.meshgrid(x, y)
            sel = inside_polygon(xx, yy, q.options["polygon"])
            if not sel.any():
                raise QuantityError(f"{q.name}: the region holds no element centre of seam {seam + 1}")
            values = grid[sel]
        else:
            values = grid.ravel()
        return float({"min": np.nanmin, "max": np.nanmax, "mean": np.nanmean}[q.options["op"]](values))
    if k == "subsidence-at":
        return view.subsidence(q.options["plane"], step, q.options["point"], q.name)
    if k in ("abutment-extent", "gob-load"):
        m = view.abutment(step, seam, q.options["from"], q.options["to"], q.name)
        return float(m["extent"] if k == "abutment-extent" else m["gob_share"])
    raise AssertionError(k)


def measure_all(view, quantities: list[Quantity]) -> tuple[dict[str, float], dict[str, str]]:
    """Every quantity of the run; those that cannot be measured are NaN, with
    the reason."""
    values: dict[str, float] = {}
    problems: dict[str, str] = {}
    for q in quantities:
        try:
            values[q.name] = measure(view, q)
        except QuantityError as e:
            values[q.name] = math.nan
            problems[q.name] = str(e)
    return values, problems
