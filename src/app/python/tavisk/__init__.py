"""Tavisk from Python: build, run and read models of layered overburden over flat seams.

The package is a front end of the same engine as the ``tavisk`` command::

    import tavisk
    m = tavisk.build("west.toml")          # or tavisk.read("west.inp")
    m.rock.lamination = 80                 # checked against the engine's valid ranges
    r = m.run(threads=2)                   # in a temporary folder; GIL released
    ds = r.dataset()                       # xarray.Dataset over (step, seam, y, x)

See docs/python.md for the whole interface. Every error of the engine is a
:class:`tavisk.Error` with its message, tag and exit status.
"""

from __future__ import annotations

import os
from typing import Optional

from . import _tavisk
from ._errors import Error
from .description import Description
from .model import Material, Model, Progress, Seam
from .results import Column, Results, open_results

__version__: str = _tavisk.version

__all__ = ["Column", "Description", "Error", "Material", "Model", "Progress", "Results", "Seam", "__version__",
           "build", "build_text", "format_g12", "open_results", "read"]


def _path(path: "os.PathLike[str] | str", what: str) -> str:
    if not isinstance(path, (str, os.PathLike)):
        raise TypeError("%s must be a path (str or os.PathLike), not %s" % (what, type(path).__name__))
    return os.fspath(path)


def read(path: "os.PathLike[str] | str") -> Model:
    """Reads an input file (``.inp``) with the engine's reader and all its checks."""
    path = _path(path, "path")
    return Model(_tavisk.read_input(path), path)


def build(path: "os.PathLike[str] | str") -> Model:
    """Builds a model description (``.toml``) as ``tavisk build`` does, without writing files."""
    path = _path(path, "path")
    return Model(_tavisk.build_file(path), path)


def build_text(toml_text: str, base_dir: "os.PathLike[str] | str" = ".", name: str = "model.toml") -> Model:
    """Builds a description held as text; its plans are found relative to ``base_dir``."""
    if not isinstance(toml_text, str):
        raise TypeError("toml_text must be a str, not %s" % type(toml_text).__name__)
    path = os.path.join(_path(base_dir, "base_dir"), name)
    return Model(_tavisk.build_text(toml_text, path), path)


def format_g12(values: "object") -> "list[str]":
    """Values as the result files print them (``%12.5g``, the engine's own formatting)."""
    return list(_tavisk.format_g12(values))
