"""Finished runs, kept in the client's folder by a hash of what they ran.

The key is a SHA-256 of the engine's version, the model as the engine's input
writer writes it (and its topography file), the quantities asked for and the
fields asked for: a run is taken from the cache only when every one of these
is the same, so a new engine or a changed quantity runs the model again.

Each entry is one file, `<key>.pkl`, written to a temporary name in the same
folder and renamed into place, so a study killed while writing never leaves a
half entry that a resume would trust.
"""

from __future__ import annotations

import hashlib
import os
import pickle
from typing import Any

from .files import atomic_write


def run_key(engine_version: str, model_text: str, top_text: str | None, quantities: Any, fields: list[str]) -> str:
    h = hashlib.sha256()
    for part in (engine_version, model_text, top_text or "", repr(quantities), repr(sorted(fields))):
        data = part.encode("utf-8")
        h.update(len(data).to_bytes(8, "little"))
        h.update(data)
    return h.hexdigest()


class RunCache:
    """Entries of `folder`; with `since` set, only those written at or after
    that time (a study that does not resume still reuses its own runs, as a
    calibration revisiting a point does, but not an earlier study's)."""

    def __init__(self, folder: str, since: float | None = None):
        self.folder = folder
        self.since = since

    def _path(self, key: str) -> str:
        return os.path.join(self.folder, key + ".pkl")

    def get(self, key: str) -> dict | None:
        try:
            if self.since is not None and os.stat(self._path(key)).st_mtime < self.since:
                return None
            with open(self._path(key), "rb") as f:
                entry = pickle.load(f)
        except FileNotFoundError:
            return None
        except (OSError, pickle.UnpicklingError, EOFError):
            return None  # unreadable: run it again
        return entry if isinstance(entry, dict) and entry.get("key") == key else None

    def put(self, key: str, result: dict) -> None:
        os.makedirs(self.folder, exist_ok=True)
        atomic_write(self._path(key), pickle.dumps({**result, "key": key}, protocol=pickle.HIGHEST_PROTOCOL))
