"""One run of a study, as a task on a worker.

The task receives the model as text (the input writer's text and its
topography file), so a worker needs no shared file system and no copy of the
description's plans and rasters.  It writes the model into a temporary folder
of its own, runs it on the engine, measures the quantities, and returns
numbers, never paths: the folder is gone when the task ends, whatever the
outcome.
"""

from __future__ import annotations

import os
import socket
import tempfile
import time
from typing import Any


def _worker_name() -> str:
    try:
        from distributed import get_worker

        return get_worker().address
    except (ImportError, ValueError):
        return f"local:{socket.gethostname()}:{os.getpid()}"


def run_task(payload: dict[str, Any]) -> dict[str, Any]:
    """Runs one model; returns its status, quantities, fields and timing.

    An engine error (SOR1 or any other) is part of the result, not an
    exception: the study records it and goes on.  Only a crash of the process
    itself loses the task, and the scheduler then runs it once more elsewhere.
    """
    from . import engine
    from .quantities import measure_all

    started = time.perf_counter()
    result: dict[str, Any] = {"status": "ok", "tag": "", "message": "", "worker": _worker_name(),
                              "quantities": {}, "problems": {}, "fields": {}}
    with tempfile.TemporaryDirectory(prefix="tavisk-study-") as folder:
        try:
            view = engine.run_text(payload["model_text"], payload.get("top_text"), payload["model_name"],
                                   folder, payload.get("threads", 1))
        except engine.EngineError as e:
            result.update(status="failed", tag=e.tag, message=e.message)
            view = e.partial
        if view is not None:
            values, problems = measure_all(view, payload["quantities"])
            result["quantities"], result["problems"] = values, problems
            for name in payload.get("fields", []):
                try:
                    result["fields"][name] = view.field(name)
                except engine.EngineError as e:
                    result["problems"][f"field {name}"] = e.message
    result["seconds"] = time.perf_counter() - started
    return result
