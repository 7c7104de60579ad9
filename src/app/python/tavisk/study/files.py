"""Files a study writes: whole or not at all."""

from __future__ import annotations

import os
import tempfile
from typing import Callable


def replace_from_temp(path: str, write: Callable[[str], None]) -> None:
    """Writes `path` through `write(temporary)` on a temporary file in the
    same folder and a rename, so the name only ever holds a complete file."""
    folder = os.path.dirname(os.path.abspath(path))
    fd, tmp = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", suffix=".tmp", dir=folder)
    os.close(fd)
    try:
        write(tmp)
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise


def atomic_write(path: str, data: bytes) -> None:
    """`data` into `path`, flushed to disk before the rename."""

    def write(tmp: str) -> None:
        with open(tmp, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())

    replace_from_temp(path, write)
