"""Studies of many Tavisk models: sensitivity, probability of failure and
calibration against measurements, run on a Dask cluster.

    tavisk study STUDY.toml [--scheduler ADDRESS] [--workers N] [--resume]

or from Python:

    from tavisk.study import run_study
    summary = run_study("pillars-study.toml", workers=2)

See docs/studies.md for the study file and the cluster recipes.
"""

from __future__ import annotations

import os
import sys
import time
from dataclasses import dataclass, field
from typing import Optional, TextIO

from .errors import StudyError
from .study_file import Study, load

__all__ = ["StudyError", "Study", "load", "run_study", "StudySummary", "main"]


@dataclass
class StudySummary:
    """What a finished study wrote and found."""

    study: Study
    results: list = field(default_factory=list)
    files: list = field(default_factory=list)
    probabilities: list = field(default_factory=list)
    calibration: Optional[dict] = None


def run_study(path: str, *, scheduler: Optional[str] = None, workers: Optional[int] = None, resume: bool = False,
              serial: bool = False, stream: Optional[TextIO] = sys.stderr) -> StudySummary:
    """Runs the study described in `path` and writes its outputs.

    scheduler: the address of a running Dask scheduler (tcp://HOST:PORT);
    None starts a local cluster of `workers` processes (default: one per
    core) on the loopback address.  serial: every model runs in this process,
    without Dask (the same numbers; for small studies and checks).  resume:
    take the runs of an earlier, stopped study from the cache instead of
    running them again.  stream: where the progress line goes (None: nowhere).

    Raises StudyError for a study that cannot start; a run that fails is
    recorded in the outputs, not raised.
    """
    from . import outputs
    from .cache import RunCache
    from .calibrate import Calibration
    from .engine import Base
    from .runner import Cluster, Progress, execute, make_jobs
    from .sampling import parameter_rows

    study = load(path)
    if scheduler and serial:
        raise StudyError("--scheduler and --serial exclude each other")
    if workers is not None and workers < 1:
        raise StudyError(f"--workers must be at least 1, found {workers}")
    outputs.check_output_folder(study)
    started = time.time()
    cache = RunCache(os.path.join(study.output, "tavisk-cache"), since=None if resume else started - 1)
    base = Base(study)
    summary = StudySummary(study)
    collected: list = []

    def progress(n: int) -> Progress:
        return Progress(n, stream)

    if study.method != "calibrate":
        # Every model is built before anything is sent: a refused value stops
        # the study here, naming the run and the path.
        jobs = make_jobs(study, parameter_rows(study), base)
    cluster = None if serial else Cluster(scheduler, workers)
    try:
        if cluster is not None:
            cluster.__enter__()
        if study.method == "calibrate":
            cal = Calibration(study, base, cluster, cache, progress)
            try:
                c = cal.run()
            finally:
                collected[:] = cal.results
            measured = {m.quantity for m in study.measurements}
            columns = sorted({q.options["column"] for q in study.quantities
                              if q.kind == "value-at" and q.name in measured})
            best_fields = base.fields_of(c["best"], columns) if columns else None
            summary.calibration = c
            summary.results = cal.results
            summary.files = outputs.write_all(study, cal.results, cal.report(c))
            summary.files += cal.plots(c, best_fields, base.centres)
        else:
            results = execute(study, jobs, cluster=cluster, cache=cache, progress=progress(len(jobs)),
                              on_result=collected.append)
            summary.results = results
            summary.files = outputs.write_all(study, results)
            summary.probabilities = outputs.probabilities(study, results)
    except KeyboardInterrupt:
        if collected:
            done = sorted(collected, key=lambda r: r.job.index)
            p = outputs.write_csv(study, done, partial=True)
            if stream is not None:
                stream.write(f"\nStudy stopped: {len(done)} runs kept in {p}; run it again with --resume "
                             f"to complete it.\n")
        raise
    finally:
        if cluster is not None:
            cluster.__exit__(None, None, None)
    return summary


def main(argv: Optional[list] = None) -> int:
    """`tavisk study`'s command line."""
    import argparse

    ap = argparse.ArgumentParser(prog="tavisk study", description="Runs a study of many models (docs/studies.md).")
    ap.add_argument("study", help="the study file (TOML)")
    ap.add_argument("--scheduler", metavar="ADDRESS", help="a running Dask scheduler, e.g. tcp://10.0.0.5:8786")
    ap.add_argument("--workers", type=int, metavar="N", help="worker processes of the local cluster (default: one per core)")
    ap.add_argument("--resume", action="store_true", help="take the runs a stopped study finished from the cache")
    ap.add_argument("--serial", action="store_true", help="run every model in this process, without Dask")
    ap.add_argument("--quiet", action="store_true", help="nothing on standard output and no progress line")
    a = ap.parse_args(argv)
    try:
        s = run_study(a.study, scheduler=a.scheduler, workers=a.workers, resume=a.resume, serial=a.serial,
                      stream=None if a.quiet else sys.stderr)
    except StudyError as e:
        sys.stderr.write(f"tavisk study: {e.message}\n")
        return e.status
    except KeyboardInterrupt:
        return 130
    if a.quiet:
        return 0
    for f in s.files:
        print(f"wrote {f}")
    for name, fp in s.probabilities:
        print(f"{name}: {fp.text()}")
    if s.calibration:
        for p in s.study.parameters:
            lo, hi = s.calibration["spread"][p.path]
            print(f"{p.path} = {s.calibration['best'][p.path]:.5g} (spread {lo:.5g} to {hi:.5g})")
    return 0
