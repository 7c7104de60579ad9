"""Calibration of a study's parameters against measurements.

The misfit of a run is the weighted sum of squares
    chi2 = sum_m ((q_m - v_m) / u_m)^2
over the measurements m (value v_m, uncertainty u_m) of the modelled
quantities q_m.  It is evaluated on the study's grid first, then refined from
the grid's best point by Nelder and Mead's simplex method (scipy), within the
grid's bounds.  The misfit moves in small steps with the solver's convergence
tolerance, so a derivative from finite differences would be noise; the
simplex needs none.  Each evaluation is one task on the cluster (and taken
from the cache when the same model ran before).

The spread reported is the region where the misfit lies within delta of the
least: delta = 1 for one parameter, 2.30 for two jointly (the 68.3 % region
of a chi-square of 1 and 2 degrees of freedom; Press et al., Numerical
Recipes, section 15.6).  Two parameters that trade off against each other
(a stiffer roof with a softer gob) make that region a long, thin valley that
the evaluated points seldom follow, so the region is taken from a quadratic
fitted to the misfit of the runs nearest the least, chi2 ~ c + g.u + u'Au in
the parameters scaled to the grid: each parameter's spread is the region's
shadow on its axis, best -/+ sqrt(delta (A^-1)_ii).  Where the quadratic does
not open upwards (too few or too scattered points), the spread falls back to
the range of the evaluated runs inside the region, and the report says so.
"""

from __future__ import annotations

import math

import numpy as np

from .runner import RunResult, execute, make_jobs
from .sampling import parameter_rows
from .study_file import Study


def delta_chi2(k: int) -> float:
    from scipy.stats import chi2

    return {1: 1.0, 2: 2.30}.get(k, float(chi2.ppf(0.6827, k)))


def misfit(study: Study, r: RunResult) -> float:
    if r.status != "ok":
        return math.inf
    total = 0.0
    for m in study.measurements:
        q = r.quantities.get(m.quantity, math.nan)
        if math.isnan(q):
            return math.inf
        total += ((q - m.value) / m.uncertainty) ** 2
    return total


def quadratic_spread(study: Study, results: list[RunResult], chis: list[float], best: int, delta: float,
                     lo: np.ndarray, span: np.ndarray) -> dict | None:
    """Each parameter's spread from a quadratic fitted to the misfit of the
    runs nearest the least; None when the fit does not open upwards."""
    k = len(study.parameters)
    ok = [i for i, c in enumerate(chis) if math.isfinite(c)]
    terms = (k + 1) * (k + 2) // 2
    if len(ok) < terms + 2:
        return None
    u = np.array([[(results[i].job.values[p.path] - lo[j]) / span[j] for j, p in enumerate(study.parameters)]
                  for i in ok])
    z = np.array([chis[i] for i in ok])
    near = np.argsort(z)[: max(3 * terms, 12)]
    u, z = u[near], z[near]
    pairs = [(a, b) for a in range(k) for b in range(a, k)]
    design = np.column_stack([np.ones(len(u)), u, *[u[:, a] * u[:, b] for a, b in pairs]])
    coef, *_ = np.linalg.lstsq(design, z, rcond=None)
    a = np.zeros((k, k))
    for (i, j), c in zip(pairs, coef[1 + k:]):
        a[i, j] += c / (1 if i == j else 2)
        a[j, i] = a[i, j]
    if np.any(np.linalg.eigvalsh(a) <= 0):
        return None
    half = np.sqrt(delta * np.diag(np.linalg.inv(a))) * span
    b = results[best].job.values
    return {p.path: (b[p.path] - half[j], b[p.path] + half[j]) for j, p in enumerate(study.parameters)}


class Calibration:
    def __init__(self, study: Study, base, cluster, cache, progress_factory):
        self.study, self.base, self.cluster, self.cache = study, base, cluster, cache
        self.progress_factory = progress_factory
        self.results: list[RunResult] = []

    def _run(self, rows: np.ndarray) -> list[RunResult]:
        jobs = make_jobs(self.study, rows, self.base)
        first = len(self.results)
        for j in jobs:
            j.index += first
        out = execute(self.study, jobs, cluster=self.cluster, cache=self.cache,
                      progress=self.progress_factory(len(jobs)))
        self.results.extend(out)
        return out

    def run(self) -> dict:
        from scipy.optimize import minimize

        study = self.study
        grid = parameter_rows(study)
        self._run(grid)
        lo, hi = grid.min(axis=0), grid.max(axis=0)
        span = np.where(hi > lo, hi - lo, np.abs(lo) * 0.1 + 1e-12)
        chis = [misfit(study, r) for r in self.results]
        best = int(np.argmin(chis))
        x0 = (grid[best] - lo) / span

        def objective(u: np.ndarray) -> float:
            inside = np.clip(u, 0.0, 1.0)
            outside = float(np.sum((u - inside) ** 2))
            r = self._run((lo + inside * span)[None, :])[0]
            return misfit(study, r) + 1e6 * outside

        if study.refine_evaluations > 0 and math.isfinite(chis[best]):
            steps = [len(set(grid[:, j])) for j in range(grid.shape[1])]
            simplex = [x0]
            for j in range(len(x0)):
                e = np.zeros(len(x0))
                e[j] = 1.0 / max(1, steps[j] - 1)
                simplex.append(np.clip(x0 + e if x0[j] + e[j] <= 1 else x0 - e, 0, 1))
            minimize(objective, x0, method="Nelder-Mead",
                     options={"maxfev": study.refine_evaluations, "initial_simplex": np.array(simplex),
                              "xatol": 1e-3, "fatol": 0.05})
        chis = [misfit(study, r) for r in self.results]
        best = int(np.argmin(chis))
        d = delta_chi2(len(study.parameters))
        inside = [r for r, c in zip(self.results, chis) if c <= chis[best] + d]
        spread = quadratic_spread(study, self.results, chis, best, d, lo, span)
        how = "quadratic"
        if spread is None:
            how = "evaluated"
            spread = {p.path: (min(r.job.values[p.path] for r in inside), max(r.job.values[p.path] for r in inside))
                      for p in study.parameters}
        return {"best": self.results[best].job.values, "chi2": chis[best], "delta": d, "spread": spread,
                "spread_from": how, "inside": len(inside), "evaluations": len(self.results),
                "best_run": self.results[best], "grid_runs": len(grid)}

    def report(self, c: dict) -> str:
        lines = [f"Calibration against {len(self.study.measurements)} measurements, "
                 f"{c['evaluations']} runs ({c['grid_runs']} on the grid, the rest refining by Nelder-Mead)",
                 f"Least misfit chi2 = {c['chi2']:.4g}"]
        for p in self.study.parameters:
            a, b = c["spread"][p.path]
            lines.append(f"  {p.path} = {c['best'][p.path]:.5g}   spread {a:.5g} to {b:.5g}")
        if c["spread_from"] == "quadratic":
            lines.append(f"The spread is where a quadratic fitted to the misfit near the least lies within "
                         f"{c['delta']:.2f} of it ({c['inside']} evaluated runs lie there).")
        else:
            lines.append(f"The spread is the range of the {c['inside']} evaluated runs whose misfit lies within "
                         f"{c['delta']:.2f} of the least (a quadratic could not be fitted to the misfit there).")
        r = c["best_run"]
        for m in self.study.measurements:
            q = r.quantities.get(m.quantity, math.nan)
            lines.append(f"  {m.quantity}: measured {m.value:.5g} +- {m.uncertainty:.3g}, modelled {q:.5g}")
        return "\n".join(lines)

    def plots(self, c: dict, best_fields: dict | None, centres) -> list[str]:
        """The misfit surface (two parameters) and the best fit against the
        measurements, with the best run's profile through the measured points
        where the measurements are values at points."""
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt

        study = self.study
        written = []
        if len(study.parameters) == 2:
            p1, p2 = study.parameters
            pts = [(r.job.values[p1.path], r.job.values[p2.path], misfit(study, r)) for r in self.results]
            pts = [p for p in pts if math.isfinite(p[2])]
            if len(pts) >= 3:
                x, y, z = (np.array(v) for v in zip(*pts))
                fig, ax = plt.subplots(figsize=(6, 4.8))
                t = ax.tricontourf(x, y, np.log10(z + 1e-9), levels=20, cmap="viridis")
                fig.colorbar(t, ax=ax, label="log10 misfit (chi2)")
                try:
                    ax.tricontour(x, y, z, levels=[c["chi2"] + c["delta"]], colors="white", linewidths=1.2)
                except ValueError:
                    pass  # the level lies outside the points evaluated
                ax.plot(x, y, ".", color="black", ms=3, label="runs")
                ax.plot([c["best"][p1.path]], [c["best"][p2.path]], "*", color="red", ms=12, label="best")
                ax.set_xlabel(p1.path)
                ax.set_ylabel(p2.path)
                ax.set_title(f"{study.name}: misfit (white: least + {c['delta']:.2f})", fontsize=9)
                ax.legend(fontsize=7)
                fig.tight_layout()
                path = study.out("_misfit.png")
                fig.savefig(path, dpi=110)
                plt.close(fig)
                written.append(path)

        fig, ax = plt.subplots(figsize=(7, 4))
        r = c["best_run"]
        byq = {q.name: q for q in study.quantities}
        groups: dict[str, list] = {}
        for m in study.measurements:
            q = byq[m.quantity]
            if q.kind == "value-at":
                groups.setdefault(q.options["column"], []).append((q, m))
        for column, ms in groups.items():
            ms.sort(key=lambda t: t[0].options["point"])
            pts = np.array([t[0].options["point"] for t in ms], dtype=float)
            origin = pts[0]
            along = np.hypot(*(pts - origin).T)
            ax.errorbar(along, [t[1].value for t in ms], yerr=[t[1].uncertainty for t in ms], fmt="o",
                        color="black", ms=4, capsize=3, label=f"measured {column}")
            field = (best_fields or {}).get(column)
            if field is not None and len(pts) > 1:
                seam = ms[0][0].options["seam"]
                seam = seam - 1 if isinstance(seam, int) else 0
                xs, ys = centres(seam)
                grid2 = field[seam] if field.ndim == 3 else field
                direction = pts[-1] - origin
                length = float(np.hypot(*direction))
                s = np.linspace(0, length, 300)
                ii = np.abs(xs[None, :] - (origin[0] + direction[0] / length * s)[:, None]).argmin(axis=1)
                jj = np.abs(ys[None, :] - (origin[1] + direction[1] / length * s)[:, None]).argmin(axis=1)
                ax.plot(s, grid2[jj, ii], "-", label=f"best fit {column}")
            else:
                ax.plot(along, [r.quantities.get(t[0].name, math.nan) for t in ms], "s", label=f"best fit {column}")
        others = [m for m in study.measurements if byq[m.quantity].kind != "value-at"]
        if others and not groups:
            idx = np.arange(len(others))
            ax.errorbar(idx, [m.value for m in others], yerr=[m.uncertainty for m in others], fmt="o", color="black",
                        capsize=3, label="measured")
            ax.plot(idx, [r.quantities.get(m.quantity, math.nan) for m in others], "s", label="best fit")
            ax.set_xticks(idx, [m.quantity for m in others], rotation=20, fontsize=7)
        if groups:
            ax.set_xlabel("distance along the measured points")
        ax.set_title(f"{study.name}: best fit against the measurements", fontsize=9)
        ax.grid(alpha=0.3)
        ax.legend(fontsize=7)
        fig.tight_layout()
        path = study.out("_fit.png")
        fig.savefig(path, dpi=110)
        plt.close(fig)
        written.append(path)
        return written
