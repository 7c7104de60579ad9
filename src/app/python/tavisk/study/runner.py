"""Running a study's models on Dask: a local cluster or one at an address.

The client builds every model first (so that a bad path or an out-of-range
value is refused before any task is sent, and so that each model has its
cache key), then sends each model that is not cached as one task.  Workers
run one task at a time on one engine thread each (`threads_per_worker=1`),
so a worker process is a run's own process.

A worker lost while it runs a task (a crash, a kill, a machine gone) is not a
task exception, so `retries=` does not cover it: the scheduler's
`allowed_failures` does, and it is set to 1, so the run is tried once more
on another worker and a second loss is recorded as "lost".
"""

from __future__ import annotations

import logging
import math
import os
import sys
import time
from dataclasses import dataclass, field
from typing import Any, Callable

import numpy as np

from . import engine
from .cache import RunCache, run_key
from .errors import StudyError
from .study_file import Study

ALLOWED_FAILURES = 1
CONNECT_TIMEOUT_S = 15


@dataclass
class Job:
    index: int                 # run number, from 0
    values: dict[str, float]   # parameter path -> value
    key: str
    model: engine.ModelText


@dataclass
class RunResult:
    job: Job
    status: str                # ok, failed (engine error), lost (worker lost twice), error (the task's own fault)
    tag: str = ""
    message: str = ""
    seconds: float = math.nan
    worker: str = ""
    quantities: dict[str, float] = field(default_factory=dict)
    problems: dict[str, str] = field(default_factory=dict)
    fields: dict[str, Any] = field(default_factory=dict)
    cached: bool = False


def make_jobs(study: Study, rows: np.ndarray, base: "engine.Base") -> list[Job]:
    """Builds every run's model on the client.  Raises StudyError naming the
    run and the parameter for a path or value the engine refuses."""
    jobs = []
    described = [(q.name, q.kind, q.options) for q in study.quantities]
    for i, row in enumerate(rows):
        values = {p.path: float(v) for p, v in zip(study.parameters, row)}
        model = base.variant(values, run=i + 1)
        key = run_key(engine.version(), model.text, model.top, described, study.fields)
        jobs.append(Job(i, values, key, model))
    return jobs


def payload(study: Study, job: Job) -> dict[str, Any]:
    return {"model_text": job.model.text, "top_text": job.model.top, "model_name": job.model.name,
            "quantities": study.quantities, "fields": study.fields, "threads": study.threads}


def _from_task(job: Job, r: dict) -> RunResult:
    return RunResult(job, r["status"], r.get("tag", ""), r.get("message", ""), r.get("seconds", math.nan),
                     r.get("worker", ""), r.get("quantities", {}), r.get("problems", {}), r.get("fields", {}))


class Progress:
    """One status line: done, failed, running, rate, time left."""

    def __init__(self, total: int, stream=None, every: float = 0.5):
        self.total, self.stream, self.every = total, stream, every
        self.done = self.failed = self.running = 0
        self.started = time.monotonic()
        self.last = 0.0

    def line(self) -> str:
        elapsed = time.monotonic() - self.started
        rate = self.done / elapsed if elapsed > 0 else 0.0
        left = (self.total - self.done) / rate if rate > 0 else math.inf
        width = 24
        filled = int(width * self.done / self.total) if self.total else width
        left_text = f"{left:.0f} s left" if math.isfinite(left) else "time left unknown"
        return (f"[{'#' * filled}{'-' * (width - filled)}] {self.done}/{self.total} done, {self.failed} failed, "
                f"{self.running} running, {rate:.2f} runs/s, {left_text}")

    def show(self, force: bool = False) -> None:
        if self.stream is None:
            return
        now = time.monotonic()
        if not force and now - self.last < self.every:
            return
        self.last = now
        if self.stream.isatty():
            self.stream.write("\r" + self.line() + ("\n" if force else ""))
        elif force:
            self.stream.write(self.line() + "\n")
        self.stream.flush()


class Cluster:
    """A Dask client: a local cluster of `workers` processes on the loopback
    address, or the cluster at `address`.  Closes what it started."""

    def __init__(self, address: str | None, workers: int | None):
        self.address, self.workers = address, workers
        self.cluster = self.client = None

    def __enter__(self) -> "Cluster":
        import dask
        from distributed import Client, LocalCluster

        dask.config.set({"distributed.scheduler.allowed-failures": ALLOWED_FAILURES})
        if self.address:
            try:
                self.client = Client(self.address, timeout=f"{CONNECT_TIMEOUT_S}s")
            except (OSError, TimeoutError, ValueError) as e:
                raise StudyError(f"cannot reach the Dask scheduler at {self.address} within "
                                 f"{CONNECT_TIMEOUT_S} s: {e}") from None
            # A scheduler started elsewhere keeps its own setting: a lost
            # worker's run is tried once more, not three times.
            self.client.run_on_scheduler(_set_allowed_failures, ALLOWED_FAILURES)
        else:
            n = self.workers or os.cpu_count() or 1
            self.cluster = LocalCluster(n_workers=n, threads_per_worker=1, processes=True, host="127.0.0.1",
                                        dashboard_address=None, silence_logs=logging.ERROR,
                                        env={"PYTHONPATH": os.pathsep.join(p for p in sys.path if p)})
            self.client = Client(self.cluster)
        return self

    def __exit__(self, *exc) -> bool:
        if self.client is not None:
            self.client.close()
        if self.cluster is not None:
            self.cluster.close()
        return False


def _set_allowed_failures(n: int, dask_scheduler=None) -> None:
    dask_scheduler.allowed_failures = n


def execute(study: Study, jobs: list[Job], *, cluster: Cluster | None, cache: RunCache | None,
            progress: Progress | None = None, on_result: Callable[[RunResult], None] | None = None) -> list[RunResult]:
    """Runs the jobs (on `cluster`, or in this process when it is None),
    storing each finished run in `cache`.  Jobs with the same key run once.
    Returns the results in job order."""
    from .task import run_task

    progress = progress or Progress(len(jobs))
    results: dict[int, RunResult] = {}
    by_key: dict[str, list[Job]] = {}
    for j in jobs:
        by_key.setdefault(j.key, []).append(j)

    def record(job: Job, r: dict, cached: bool) -> None:
        rr = _from_task(job, r)
        rr.cached = cached
        results[job.index] = rr
        progress.done += 1
        progress.failed += rr.status != "ok"
        if on_result:
            on_result(rr)

    def finish(key: str, r: dict) -> None:
        if cache is not None and r["status"] in ("ok", "failed"):
            cache.put(key, r)
        for j in by_key[key]:
            record(j, r, False)

    todo = []
    for key, group in by_key.items():
        hit = cache.get(key) if cache is not None else None
        if hit is None:
            todo.append(key)
        else:
            for j in group:
                record(j, hit, True)

    if cluster is None:
        progress.running = 1 if todo else 0
        for key in todo:
            progress.show()
            finish(key, run_task(payload(study, by_key[key][0])))
    else:
        from distributed import as_completed
        from distributed.scheduler import KilledWorker

        client = cluster.client
        futures = {client.submit(run_task, payload(study, by_key[key][0]), key=f"tavisk-run-{key}", pure=False): key
                   for key in todo}
        for f in as_completed(list(futures)):
            key = futures[f]
            try:
                finish(key, f.result())
            except KilledWorker as e:
                finish(key, {"status": "lost", "message": f"the run's worker was lost twice ({e}); not tried again"})
            except Exception as e:  # a fault of the task's own code, not of the engine
                finish(key, {"status": "error", "message": f"{type(e).__name__}: {e}"})
            progress.running = _running(client)
            progress.show()
    progress.running = 0
    progress.show(force=True)
    return [results[j.index] for j in jobs]


def _running(client) -> int:
    try:
        return sum(len(v) for v in client.processing().values())
    except Exception:
        return 0
