"""The results of a run: :class:`Results` and :func:`open_results`."""

from __future__ import annotations

import os
import re
from typing import Any, Dict, List, Optional, Sequence

import numpy as np

from . import _tavisk
from ._errors import Error
from .model import Model, PathLike


def variable_name(column: str) -> str:
    """The dataset's variable name of a result column: its short name as ``tavisk plot --column``
    takes it, with "_" for "-" ("Total Vertical Stress" -> "stress", "Pillar Stress SF" ->
    "pillar_stress_sf"); other names in lower case with "_" between words."""
    short = _tavisk.column_short_name(column)
    return re.sub(r"[^0-9a-z]+", "_", (short or column).lower()).strip("_")


class Column:
    """One result column: ``name`` and ``unit`` as the result file's header gives them,
    ``values`` [step, seam, y, x] as the file prints them (in the file's unit)."""

    def __init__(self, name: str, unit: str, values: np.ndarray, starts_group: bool = False) -> None:
        self.name = name
        self.unit = unit
        self.values = values
        self.starts_group = starts_group

    def __repr__(self) -> str:
        return "Column(%r, %r, shape=%s)" % (self.name, self.unit, self.values.shape)


class Results:
    """The results of a run of a model, or read back from the files of an earlier run.

    ``state`` is "complete", "interrupted" or "failed" (a run that did not end keeps the
    steps it completed: ``steps`` of them, out of ``promised_steps``); ``warning`` says
    how the results are marked when they are not a complete run's. ``columns`` are the
    seams' result columns, ``off_seam`` the off-seam planes' and ``topographic`` the
    topographic overburden stresses [seam, y, x] (None when the model has none).
    """

    def __init__(self) -> None:
        self.input_path: str = ""
        self.folder: str = ""
        self.title: str = ""
        self.state: str = "complete"
        self.warning: str = ""
        self.steps: int = 0
        self.promised_steps: int = 0
        self.length_unit: str = ""
        self.seam_names: List[str] = []
        self.step_names: List[str] = []
        self.columns: List[Column] = []
        self.off_seam: List[Column] = []
        self.topographic: Optional[Column] = None
        # (origin x, origin y, z, width) of each seam's and each off-seam plane's grid.
        self.placements: List[tuple] = []
        self.plane_placements: List[tuple] = []
        self.messages: List[str] = []
        self.console: str = ""
        self.model: Optional[Model] = None
        self._keeper: Any = None
        self._design: Optional[Dict[str, Any]] = None

    @property
    def complete(self) -> bool:
        """Whether the run went to its end (every step is there)."""
        return self.state == "complete"

    # ---- made from a run or from files -----------------------------------------------
    @classmethod
    def _from_run(cls, model: Model, path: str, out: Dict[str, Any], keeper: Any) -> "Results":
        r = cls()
        r.model = model
        r.input_path = path
        r.folder = os.path.dirname(path)
        r._keeper = keeper
        r.title = model.title
        r.state = "complete" if out["completed"] and out["status"] == 0 else (
            "interrupted" if out["interrupted"] else "failed")
        r.steps = int(out["steps_complete"])
        r.promised_steps = model.steps
        if not r.complete:
            r.warning = ("Steps 1 to %d of %d are complete (the run was %s)" % (r.steps, model.steps, r.state)
                         if r.steps else "No step was complete (the run was %s)" % r.state)
        r.length_unit = model.length_unit
        r.seam_names = list(model.seam_names)
        r.step_names = list(model.step_names)
        r.columns = [Column(c["name"], c["unit"], c["values"], c["starts_group"]) for c in out["columns"]]
        r.off_seam = [Column(c["name"], c["unit"], c["values"]) for c in out["off_seam"]]
        if "topo" in out:
            t = out["topo"]
            r.topographic = Column(t["name"], t["unit"], t["values"][0])
        f = model._fields
        width = float(f["m_elementWidth"])
        r.placements = [(float(s[0]), float(s[1]), float(s[2]), width) for s in f["seams"]]
        r.plane_placements = [(float(f["m_offSeamX"]), float(f["m_offSeamY"]), float(z),
                               float(f["m_offSeamBlockWidth"])) for z in f["off_seam_z"]]
        r.messages = list(out["messages"])
        r.console = out["console"]
        return r

    @classmethod
    def _from_files(cls, path: str, out: Dict[str, Any]) -> "Results":
        r = cls()
        r.input_path = path
        r.folder = os.path.dirname(path)
        r.steps = int(out["steps"])
        r.promised_steps = int(out["promised_steps"])
        r.warning = out["warning"]
        r.state = "complete" if not r.warning and r.steps == r.promised_steps else "incomplete"
        r.messages = list(out["notes"])
        r.columns = [Column(c["name"], c["unit"], c["values"]) for c in out["columns"]]
        r.off_seam = [Column(c["name"], c["unit"], c["values"]) for c in out.get("off_seam", [])]
        r.placements = [tuple(p) for p in out["placements"]]
        r.plane_placements = [tuple(p) for p in out.get("plane_placements", [])]
        try:
            r.model = Model(_tavisk.read_input(path), path)
        except Error:
            r.model = None
        if r.model is not None:
            r.title = r.model.title
            r.length_unit = r.model.length_unit
        else:
            r.title = os.path.splitext(os.path.basename(path))[0]
        seams = len(r.placements)
        r.seam_names = ["Seam %d" % (s + 1) for s in range(seams)]
        r.step_names = ["Step %d" % (n + 1) for n in range(r.promised_steps)]
        return r

    # ---- views ---------------------------------------------------------------------
    def column(self, name: str) -> Column:
        """A seam result column by its header name or its variable name."""
        for c in self.columns:
            if c.name == name or variable_name(c.name) == name:
                return c
        raise KeyError("the results have no column %r (columns: %s)"
                       % (name, ", ".join(variable_name(c.name) for c in self.columns)))

    def dataset(self) -> Any:
        """The results as an ``xarray.Dataset``.

        Every seam result column is a variable over (step, seam, y, x), with its header
        name and unit as attributes; ``easting`` (seam, x) and ``northing`` (seam, y) are
        the element centres in the model's length unit (each seam has its own origin);
        ``seam_name`` and ``step_name`` name the seams and steps. The off-seam planes'
        columns are variables over (step, plane, plane_y, plane_x) named ``off_seam_...``,
        the topographic overburden stresses ``topographic_stress`` over (seam, y, x).
        The model's title, the length unit and the run's state are attributes.
        """
        import xarray as xr

        if not self.columns:
            raise Error("the results hold no complete step", "", 1)
        steps, seams, ny, nx = self.columns[0].values.shape
        data_vars: Dict[str, Any] = {}
        for c in self.columns:
            data_vars[variable_name(c.name)] = (("step", "seam", "y", "x"), c.values,
                                                {"long_name": c.name, "units": c.unit})
        coords: Dict[str, Any] = {
            "step": ("step", np.arange(1, steps + 1)),
            "seam": ("seam", np.arange(1, seams + 1)),
            "y": ("y", np.arange(1, ny + 1)),
            "x": ("x", np.arange(1, nx + 1)),
            "step_name": ("step", list(self.step_names[:steps])),
            "seam_name": ("seam", list(self.seam_names[:seams])),
            "easting": (("seam", "x"), np.array([[p[0] + (i + 0.5) * p[3] for i in range(nx)]
                                                 for p in self.placements[:seams]]),
                        {"units": self.length_unit, "long_name": "X of the element centre"}),
            "northing": (("seam", "y"), np.array([[p[1] + (j + 0.5) * p[3] for j in range(ny)]
                                                  for p in self.placements[:seams]]),
                         {"units": self.length_unit, "long_name": "Y of the element centre"}),
            "seam_z": ("seam", np.array([p[2] for p in self.placements[:seams]]), {"units": self.length_unit}),
        }
        if self.off_seam:
            _, planes, pny, pnx = self.off_seam[0].values.shape
            for c in self.off_seam:
                data_vars["off_seam_" + variable_name(c.name)] = (
                    ("step", "plane", "plane_y", "plane_x"), c.values[:steps], {"long_name": c.name, "units": c.unit})
            p = self.plane_placements
            coords["plane"] = ("plane", np.arange(1, planes + 1))
            coords["plane_z"] = ("plane", np.array([q[2] for q in p]), {"units": self.length_unit})
            coords["plane_easting"] = ("plane_x", np.array([p[0][0] + (i + 0.5) * p[0][3] for i in range(pnx)]),
                                       {"units": self.length_unit})
            coords["plane_northing"] = ("plane_y", np.array([p[0][1] + (j + 0.5) * p[0][3] for j in range(pny)]),
                                        {"units": self.length_unit})
        if self.topographic is not None:
            data_vars["topographic_stress"] = (("seam", "y", "x"), self.topographic.values,
                                               {"long_name": self.topographic.name})
        attrs = {"title": self.title, "length_unit": self.length_unit, "state": self.state,
                 "steps_complete": self.steps, "steps": self.promised_steps}
        if self.warning:
            attrs["warning"] = self.warning
        return xr.Dataset(data_vars, coords=coords, attrs=attrs)

    def _design_outputs(self) -> Dict[str, Any]:
        if self._design is None:
            if not self.complete:
                raise Error("the pillar table and the summary need a complete run (%s)" % self.warning, "", 1)
            self._design = _tavisk.design_outputs(self.input_path)
        return self._design

    def pillars(self) -> np.ndarray:
        """The pillar table of every seam and step as a structured NumPy array (one record
        a pillar; lengths and stresses in the input file's units; NaN where a pillar has no
        factor), as ``tavisk pillars`` finds them."""
        records = self._design_outputs()["pillars"]
        if not records:
            return np.zeros(0, dtype=[("seam", "i4")])
        names = list(records[0].keys())
        dtype = []
        for n in names:
            v = records[0][n]
            dtype.append((n, "?" if isinstance(v, bool) else "i4" if isinstance(v, int) else "f8"
                          if isinstance(v, float) else "U%d" % max(1, max(len(r[n]) for r in records))))
        return np.array([tuple(r[n] for n in names) for r in records], dtype=dtype)

    def summary(self) -> str:
        """The run summary's text, as ``tavisk run`` shows it after a complete run."""
        return str(self._design_outputs()["summary"])

    def __repr__(self) -> str:
        return "<tavisk.Results %r: %s, %d of %d steps, %d columns>" % (
            self.title, self.state, self.steps, self.promised_steps, len(self.columns))


def open_results(path: PathLike, force: bool = False, threads: int = 1) -> Results:
    """The results of an earlier run of the input file ``path``, read from its files.

    Makes the same checks as ``tavisk plot``: the run record must match the model as it
    is now; the complete steps of an interrupted or failed run are given, marked
    (``warning``); anything else raises :class:`tavisk.Error` unless ``force``.
    """
    path = os.fspath(path)
    return Results._from_files(path, _tavisk.open_results(path, force, threads))
