"""What a study leaves in its output folder.

- STUDY_runs.csv: one row per run (parameters, quantities, status, tag,
  message, seconds, worker), written to a temporary file and renamed, so a
  file of that name is always complete; a study stopped early writes
  STUDY_runs.partial.csv instead, whose first line says so;
- STUDY_results.nc: the same as a NetCDF dataset over the dimension `run`,
  plus the fields asked for over (run, seam, y, x);
- STUDY_QUANTITY.png: the quantity against each parameter;
- STUDY_tornado.png: the sensitivity of each quantity to each parameter;
- STUDY_distributions.png (sampled studies): each quantity's histogram;
- STUDY_report.txt: what ran, what failed, and for sampled studies the
  probability of a pillar factor below 1 (and below the limit given).
"""

from __future__ import annotations

import csv
import io
import math
import os
import tempfile

import numpy as np

from .errors import StudyError
from .files import atomic_write, replace_from_temp
from .probability import failure_probability
from .runner import RunResult
from .study_file import Study


def check_output_folder(study: Study) -> None:
    """Refuses an output folder that cannot be made or written, before any run."""
    try:
        os.makedirs(study.output, exist_ok=True)
        fd, tmp = tempfile.mkstemp(prefix=".write-test-", dir=study.output)
        os.close(fd)
        os.unlink(tmp)
    except OSError as e:
        raise StudyError(f"the output folder {study.output} cannot be written: {e.strerror or e}") from None


def _number(v: float) -> str:
    return "" if v is None or math.isnan(v) else repr(float(v))


def csv_text(study: Study, results: list[RunResult], partial: bool = False) -> str:
    out = io.StringIO()
    if partial:
        out.write(f"# partial: the study stopped after {len(results)} runs; run it again with --resume to complete it\n")
    w = csv.writer(out, lineterminator="\n")
    w.writerow(["run", *[p.path for p in study.parameters], *[q.name for q in study.quantities],
                "status", "tag", "message", "seconds", "worker"])
    for r in results:
        message = r.message or "; ".join(f"{k}: {v}" for k, v in r.problems.items())
        message = " / ".join(line for line in message.splitlines() if line.strip())
        w.writerow([r.job.index + 1, *[_number(r.job.values[p.path]) for p in study.parameters],
                    *[_number(r.quantities.get(q.name, math.nan)) for q in study.quantities],
                    r.status, r.tag, message, "" if math.isnan(r.seconds) else f"{r.seconds:.3f}", r.worker])
    return out.getvalue()


def write_csv(study: Study, results: list[RunResult], partial: bool = False) -> str:
    path = study.out("_runs.partial.csv" if partial else "_runs.csv")
    atomic_write(path, csv_text(study, results, partial).encode("utf-8"))
    if not partial:
        try:
            os.unlink(study.out("_runs.partial.csv"))
        except FileNotFoundError:
            pass
    return path


def dataset(study: Study, results: list[RunResult]):
    import xarray as xr

    n = len(results)
    data = {}
    for j, p in enumerate(study.parameters):
        data[f"parameter_{j + 1}"] = ("run", np.array([r.job.values[p.path] for r in results]),
                                      {"path": p.path, "long_name": p.path})
    for q in study.quantities:
        data[q.name] = ("run", np.array([r.quantities.get(q.name, math.nan) for r in results]),
                        {"kind": q.kind, "long_name": q.name})
    data["status"] = ("run", np.array([r.status for r in results], dtype=str))
    data["tag"] = ("run", np.array([r.tag for r in results], dtype=str))
    data["seconds"] = ("run", np.array([r.seconds for r in results]), {"units": "s"})
    data["worker"] = ("run", np.array([r.worker for r in results], dtype=str))
    for name in study.fields:
        arrays = [r.fields.get(name) for r in results]
        shapes = {np.shape(a) for a in arrays if a is not None}
        if len(shapes) != 1:
            continue
        shape = shapes.pop()
        stack = np.full((n, *shape), np.nan)
        for i, a in enumerate(arrays):
            if a is not None:
                stack[i] = a
        data[f"field_{name.replace('-', '_')}"] = (("run", "seam", "y", "x")[: 1 + len(shape)], stack,
                                                   {"column": name})
    ds = xr.Dataset(data, coords={"run": np.arange(1, n + 1)})
    ds.attrs.update({"study": study.name, "model": study.model, "method": study.method})
    return ds


def write_netcdf(study: Study, results: list[RunResult]) -> str:
    path = study.out("_results.nc")
    ds = dataset(study, results)
    replace_from_temp(path, lambda tmp: ds.to_netcdf(tmp))
    return path


def sensitivities(study: Study, results: list[RunResult], qname: str) -> list[tuple[str, float]]:
    """Per parameter, the change of the quantity from the parameter's 10th to
    its 90th percentile, by a linear least-squares fit over the runs that gave
    the quantity (all parameters at once, so correlated inputs are separated)."""
    ok = [r for r in results if not math.isnan(r.quantities.get(qname, math.nan))]
    k = len(study.parameters)
    if len(ok) < k + 1:
        return []
    x = np.array([[r.job.values[p.path] for p in study.parameters] for r in ok])
    y = np.array([r.quantities[qname] for r in ok])
    span = np.percentile(x, 90, axis=0) - np.percentile(x, 10, axis=0)
    coef, *_ = np.linalg.lstsq(np.column_stack([np.ones(len(ok)), x]), y, rcond=None)
    return [(p.path, float(coef[j + 1] * span[j])) for j, p in enumerate(study.parameters)]


def plots(study: Study, results: list[RunResult]) -> list[str]:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    written = []
    k = len(study.parameters)
    for q in study.quantities:
        fig, axes = plt.subplots(1, k, figsize=(4.2 * k, 3.6), squeeze=False)
        ys_ok = [r.quantities.get(q.name, math.nan) for r in results if r.status == "ok"]
        for j, p in enumerate(study.parameters):
            ax = axes[0][j]
            ax.plot([r.job.values[p.path] for r in results if r.status == "ok"], ys_ok, "o", ms=3, alpha=0.7,
                    label="converged")
            bad = [r.job.values[p.path] for r in results if r.status != "ok"]
            if bad:
                floor = float(np.nanmin(ys_ok)) if any(not math.isnan(v) for v in ys_ok) else 0.0
                ax.plot(bad, [floor] * len(bad), "x", color="tab:red", label="failed or not converged")
                ax.legend(fontsize=7)
            ax.set_xlabel(p.path)
            ax.set_ylabel(q.name)
            ax.grid(alpha=0.3)
        fig.suptitle(f"{study.name}: {q.name} against each parameter")
        fig.tight_layout()
        path = study.out(f"_{q.name}.png")
        fig.savefig(path, dpi=110)
        plt.close(fig)
        written.append(path)

    fig, axes = plt.subplots(len(study.quantities), 1, figsize=(7, 1.0 + 0.6 * k * len(study.quantities)),
                             squeeze=False)
    for i, q in enumerate(study.quantities):
        ax = axes[i][0]
        sens = sorted(sensitivities(study, results, q.name), key=lambda t: abs(t[1]))
        if sens:
            ax.barh([s[0] for s in sens], [s[1] for s in sens],
                    color=["tab:blue" if s[1] >= 0 else "tab:orange" for s in sens])
        ax.axvline(0, color="black", lw=0.8)
        ax.set_title(f"{q.name}: change from each parameter's 10th to 90th percentile", fontsize=9)
        ax.grid(axis="x", alpha=0.3)
    fig.tight_layout()
    path = study.out("_tornado.png")
    fig.savefig(path, dpi=110)
    plt.close(fig)
    written.append(path)

    if study.method in ("monte-carlo", "latin-hypercube"):
        fig, axes = plt.subplots(1, len(study.quantities), figsize=(4.2 * len(study.quantities), 3.4), squeeze=False)
        for i, q in enumerate(study.quantities):
            ax = axes[0][i]
            ys = np.array([r.quantities.get(q.name, math.nan) for r in results if r.status == "ok"])
            ys = ys[~np.isnan(ys)]
            if ys.size:
                ax.hist(ys, bins=min(30, max(5, ys.size // 5)), color="tab:blue", alpha=0.8)
            if q.kind == "least-pillar-factor":
                ax.axvline(1.0, color="tab:red", lw=1, label="factor 1")
                if study.factor_limit:
                    ax.axvline(study.factor_limit, color="tab:orange", lw=1, ls="--",
                               label=f"limit {study.factor_limit:g}")
                ax.legend(fontsize=7)
            ax.set_xlabel(q.name)
            ax.set_ylabel("runs")
        fig.suptitle(f"{study.name}: distribution of each quantity ({len(results)} runs)")
        fig.tight_layout()
        path = study.out("_distributions.png")
        fig.savefig(path, dpi=110)
        plt.close(fig)
        written.append(path)
    return written


def probabilities(study: Study, results: list[RunResult]) -> list:
    """For each least-pillar-factor quantity of a sampled study: P(factor < 1),
    and below the study's limit."""
    out = []
    if study.method not in ("monte-carlo", "latin-hypercube"):
        return out
    converged = [r.status == "ok" for r in results]
    for q in study.quantities:
        if q.kind != "least-pillar-factor":
            continue
        factors = [r.quantities.get(q.name, math.nan) for r in results]
        for limit in [1.0] + ([study.factor_limit] if study.factor_limit else []):
            out.append((q.name, failure_probability(factors, converged, limit, study.method)))
    return out


def report_text(study: Study, results: list[RunResult], extra: str = "") -> str:
    lines = [f"Study {study.name}: {study.method}, {len(results)} runs of {study.model}"]
    counts: dict[str, int] = {}
    for r in results:
        counts[r.status] = counts.get(r.status, 0) + 1
    lines.append("Runs: " + ", ".join(f"{v} {k}" for k, v in sorted(counts.items())) +
                 f"; {sum(r.cached for r in results)} taken from the cache")
    tags: dict[str, int] = {}
    for r in results:
        if r.status != "ok":
            tags[r.tag or r.status] = tags.get(r.tag or r.status, 0) + 1
    if tags:
        lines.append("Not converged or failed, by tag: " + ", ".join(f"{k} {v}" for k, v in sorted(tags.items())))
    for name, fp in probabilities(study, results):
        lines.append(f"{name}:")
        lines.append("  " + fp.text().replace("\n", "\n  "))
    for q in study.quantities:
        sens = sensitivities(study, results, q.name)
        if sens:
            lines.append(f"Sensitivity of {q.name} (10th to 90th percentile of each parameter): " +
                         ", ".join(f"{p} {v:+.4g}" for p, v in sens))
    if extra:
        lines.append(extra)
    return "\n".join(lines) + "\n"


def write_all(study: Study, results: list[RunResult], extra: str = "") -> list[str]:
    written = [write_csv(study, results), write_netcdf(study, results)]
    written += plots(study, results)
    path = study.out("_report.txt")
    atomic_write(path, report_text(study, results, extra).encode("utf-8"))
    written.append(path)
    return written
