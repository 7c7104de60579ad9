"""The study's one contact with the engine: the `tavisk` package.

On the client, `Base` makes each run's model from the base model and the
run's parameter values: through `tavisk.Description.set` for a description
(comments and layout kept, values checked against the engine's ranges), or by
setting a `tavisk.Model`'s attributes for an input file.  On the worker,
`run_text` runs a model held as text and gives a `RunView`: the numbers the
quantities read, with positions in the length unit the maps show (feet for a
model in feet, although its input file holds inches).
"""

from __future__ import annotations

import difflib
import math
import os
import tempfile
import tomllib
from dataclasses import dataclass
from typing import Any

import numpy as np

import tavisk
from tavisk import _tavisk

from .errors import StudyError
from .study_file import Study


class EngineError(Exception):
    """A run that did not end: its tag and message, and the view of its
    complete steps (None when none is readable)."""

    def __init__(self, message: str, tag: str, status: int, partial: "RunView | None"):
        super().__init__(message)
        self.message, self.tag, self.status, self.partial = message, tag, status, partial


def version() -> str:
    return tavisk.__version__


@dataclass
class ModelText:
    name: str          # file name stem of the model
    text: str          # the input file, as the engine's writer writes it
    top: str | None    # the topography file, when the model has one


def description_paths(data: dict) -> list[str]:
    """Every key path of a description's numbers, as `Description.set` takes them."""
    out: list[str] = []

    def walk(prefix: str, t: dict) -> None:
        for k, v in t.items():
            if isinstance(v, dict):
                walk(f"{prefix}{k}.", v)
            elif isinstance(v, list) and v and all(isinstance(e, dict) for e in v):
                for e in v:
                    if isinstance(e.get("name"), str):
                        walk(f"{prefix}{k}.{e['name']}.", e)
            elif isinstance(v, (int, float, str)) and not isinstance(v, bool):
                out.append(prefix + k)

    walk("", data)
    return out


def value_at(data: dict, path: str) -> Any:
    """The description's value at a key path (None when absent)."""
    node: Any = data
    parts = path.split(".")
    i = 0
    while i < len(parts):
        if not isinstance(node, dict) or parts[i] not in node:
            return None
        node = node[parts[i]]
        if isinstance(node, list) and i + 1 < len(parts):
            node = next((e for e in node if isinstance(e, dict) and e.get("name") == parts[i + 1]), None)
            i += 1
        i += 1
    return node


def display_scale(model: "tavisk.Model") -> float:
    """Input-file lengths times this are in the unit the maps show: a model
    in feet (unit system 1) holds inches."""
    return 1.0 / 12.0 if model.unit_system == 1 else 1.0


class Base:
    """The base model of a study, and the variants its runs need."""

    def __init__(self, study: Study):
        self.study = study
        self.path = study.model
        self.is_description = study.base_is_description
        self.name = os.path.splitext(os.path.basename(self.path))[0]
        self.ties: dict[str, list[str]] = {}
        self._centres = None
        where = os.path.basename(study.path)
        if self.is_description:
            try:
                self.description = tavisk.Description.load(self.path)
                self.data = tomllib.loads(self.description.text)
            except tavisk.Error as e:
                raise StudyError(f"{where}: the base model cannot be read: {e.message}") from None
            except tomllib.TOMLDecodeError as e:
                raise StudyError(f"{where}: the base model {self.path} is not a valid description: {e}") from None
            known = description_paths(self.data)
            for p in study.parameters:
                for path in [p.path, *p.tie]:
                    if path not in known:
                        raise StudyError(unknown_path_message(path, known, where))
                    self._base_value(path)
                self.ties[p.path] = list(p.tie) + self._implied_ties(p.path, p.tie)
            try:
                self.model = self.description.build()
            except tavisk.Error as e:
                raise StudyError(f"{where}: the base model {self.path} does not build: {e.message}") from None
        else:
            try:
                self.model = tavisk.read(self.path)
            except tavisk.Error as e:
                raise StudyError(f"{where}: the base model {self.path} cannot be read: {e.message}") from None
            for p in study.parameters:
                for path in [p.path, *p.tie]:
                    try:
                        float(get_attribute(self.model, path))
                    except (AttributeError, KeyError, IndexError, TypeError, ValueError) as e:
                        raise StudyError(f"{where}: {path} is not a number of the model "
                                         f"{os.path.basename(self.path)} ({e})") from None
                self.ties[p.path] = list(p.tie)

    def _implied_ties(self, path: str, explicit: list[str]) -> list[str]:
        """A seam's depth moves every [[gob]] at the same depth (its curve's cover)."""
        parts = path.split(".")
        if len(parts) != 3 or parts[0] != "seam" or parts[2] != "depth":
            return []
        depth = value_at(self.data, path)
        return [f"gob.{g['name']}.depth" for g in self.data.get("gob", [])
                if isinstance(g, dict) and isinstance(g.get("name"), str) and g.get("depth") == depth
                and f"gob.{g['name']}.depth" not in explicit]

    def _base_value(self, path: str) -> float:
        if not self.is_description:
            return float(get_attribute(self.model, path))
        v = value_at(self.data, path)
        if isinstance(v, bool) or not isinstance(v, (int, float)):
            raise StudyError(f"{os.path.basename(self.study.path)}: {path} is {v!r} in {self.path}; a study varies "
                             f"plain numbers (write the value there without its unit)")
        return float(v)

    def assignments(self, values: dict[str, float]) -> list[tuple[str, float]]:
        """The values to set for a run: each parameter, and its tied paths moved
        by the same change."""
        out = []
        for path, v in values.items():
            out.append((path, v))
            change = v - self._base_value(path)
            out += [(t, self._base_value(t) + change) for t in self.ties.get(path, [])]
        return out

    def build(self, values: dict[str, float], run: int | None = None) -> "tavisk.Model":
        try:
            if self.is_description:
                d = tavisk.Description(self.description.text, self.path)
                for path, v in self.assignments(values):
                    d.set(path, v)
                return d.build()
            m = self.model.copy()
            for path, v in self.assignments(values):
                set_attribute(m, path, v)
            return m
        except (tavisk.Error, TypeError, ValueError, AttributeError, KeyError) as e:
            shown = ", ".join(f"{p} = {v:.6g}" for p, v in values.items())
            text = e.message if isinstance(e, tavisk.Error) else str(e)
            raise StudyError(f"{os.path.basename(self.study.path)}: run {run} ({shown}) is refused: {text}") from None

    def variant(self, values: dict[str, float], run: int | None = None) -> ModelText:
        m = self.build(values, run)
        with tempfile.TemporaryDirectory(prefix="tavisk-study-build-") as d:
            p = os.path.join(d, self.name + ".inp")
            m.write(p)
            with open(p, encoding="latin-1") as f:
                text = f.read()
            top_path = os.path.join(d, self.name + ".top")
            top = None
            if os.path.exists(top_path):
                with open(top_path, encoding="latin-1") as f:
                    top = f.read()
        return ModelText(self.name, text, top)

    def fields_of(self, values: dict[str, float], columns: list[str]) -> dict[str, np.ndarray]:
        """The last step's fields of the run with these values (run here)."""
        from .task import run_task

        mt = self.variant(values)
        r = run_task({"model_text": mt.text, "top_text": mt.top, "model_name": mt.name, "quantities": [],
                      "fields": columns, "threads": self.study.threads})
        return r["fields"]

    def centres(self, seam: int) -> tuple[np.ndarray, np.ndarray]:
        """Element centres of a seam of the base model, in the maps' unit."""
        m = self.model
        k = display_scale(m)
        e = m.grid.element_width
        s = m.seams[seam]
        return ((s.x + (np.arange(m.grid.nx) + 0.5) * e) * k, (s.y + (np.arange(m.grid.ny) + 0.5) * e) * k)


def unknown_path_message(path: str, known: list[str], where: str) -> str:
    near = difflib.get_close_matches(path, known, n=5, cutoff=0.5)
    if not near:
        near = [k for k in known if k.split(".")[0] == path.split(".")[0]][:12]
    msg = f"{where}: unknown parameter path {path}"
    return msg + (f"; known paths near it: {', '.join(near)}" if near else "")


def get_attribute(obj: Any, path: str) -> Any:
    for part in path.split("."):
        obj = obj[int(part) - 1] if part.isdigit() else obj[part] if isinstance(obj, tavisk.model.Materials) \
            else getattr(obj, part)
    return obj


def set_attribute(obj: Any, path: str, value: float) -> None:
    parts = path.split(".")
    target = get_attribute(obj, ".".join(parts[:-1])) if len(parts) > 1 else obj
    setattr(target, parts[-1], value)


class RunView:
    """What the quantities read of one run's results: its complete steps, the
    seams, the element centres, result columns as grids [y, x], the pillar
    table and the off-seam planes, positions in the maps' unit."""

    def __init__(self, results: "tavisk.Results"):
        self.r = results
        self.model = results.model
        self.scale = display_scale(self.model)
        self.steps = results.steps
        self.promised_steps = results.promised_steps
        self.seam_names = list(results.seam_names)
        self.element = self.model.grid.element_width * self.scale
        self._pillars = None

    def centres(self, seam: int) -> tuple[np.ndarray, np.ndarray]:
        m, k, e = self.model, self.scale, self.model.grid.element_width
        s = m.seams[seam]
        return ((s.x + (np.arange(m.grid.nx) + 0.5) * e) * k, (s.y + (np.arange(m.grid.ny) + 0.5) * e) * k)

    def _column(self, name: str):
        try:
            return self.r.column(_tavisk.column_header(name))
        except (KeyError, tavisk.Error):
            pass
        try:
            return self.r.column(name)
        except KeyError as e:
            raise EngineError(str(e.args[0]), "", 1, None) from None

    def column(self, name: str, step: int, seam: int) -> np.ndarray:
        from .quantities import QuantityError

        try:
            return np.asarray(self._column(name).values[step, seam], dtype=float)
        except EngineError as e:
            raise QuantityError(e.message) from None

    def field(self, name: str) -> np.ndarray:
        return np.asarray(self._column(name).values[self.steps - 1], dtype=float)

    def pillars(self) -> dict[str, np.ndarray]:
        if self._pillars is None:
            p = self.r.pillars()
            names = p.dtype.names or ()
            n = len(p)

            def col(name: str, default: Any) -> np.ndarray:
                return np.asarray(p[name]) if name in names else np.full(n, default)

            factor = col("stress_factor", math.nan).astype(float)
            past = col("past_peak", False).astype(bool)
            self._pillars = {
                "step": col("step", 0), "seam": col("seam", 0), "abutment": col("abutment", False).astype(bool),
                "has_factor": ~np.isnan(factor) | past, "stress_sf": np.nan_to_num(factor, nan=0.0),
                "past_peak": past,
                "x": col("centroid_x", math.nan).astype(float) * self.scale,
                "y": col("centroid_y", math.nan).astype(float) * self.scale,
            }
        return self._pillars

    def subsidence(self, plane: int, step: int, point, name: str) -> float:
        from .quantities import QuantityError

        if not self.r.off_seam:
            raise QuantityError(f"{name}: the model has no off-seam plane")
        column = next((c for c in self.r.off_seam if c.name == "Off-seam Displacement"), None)
        if column is None:
            raise QuantityError(f"{name}: the off-seam planes hold no vertical displacement "
                                f"({', '.join(c.name for c in self.r.off_seam)})")
        values = column.values[step]
        if not 1 <= plane <= values.shape[0]:
            raise QuantityError(f"{name}: plane {plane} is not an off-seam plane (1 to {values.shape[0]})")
        x0, y0, _, w = self.r.plane_placements[plane - 1]
        k = self.scale
        i = int(round(point[0] / (w * k) - x0 / w - 0.5))
        j = int(round(point[1] / (w * k) - y0 / w - 0.5))
        if not (0 <= i < values.shape[2] and 0 <= j < values.shape[1]):
            raise QuantityError(f"{name}: the point lies outside off-seam plane {plane}")
        return float(values[plane - 1, j, i])

    def abutment(self, step: int, seam: int, a, b, name: str) -> dict:
        """The abutment measures along the section a -> b (from the panel's
        centre line into the solid coal), one sample per element."""
        from .quantities import QuantityError

        xs, ys = self.centres(seam)
        length = math.hypot(b[0] - a[0], b[1] - a[1])
        n = max(2, int(round(length / self.element)) + 1)
        t = np.linspace(0.0, length, n)
        ii = np.abs(xs[None, :] - (a[0] + (b[0] - a[0]) * t / length)[:, None]).argmin(axis=1)
        jj = np.abs(ys[None, :] - (a[1] + (b[1] - a[1]) * t / length)[:, None]).argmin(axis=1)
        codes = self.model.codes[step, seam, jj, ii]
        laws = np.array([self.model.materials[chr(c)].law if chr(c).isalpha() else 0 for c in codes])
        gob = np.flatnonzero(laws >= 4)
        if gob.size == 0 or not np.any(laws[: gob[-1]] < 4) and gob[0] != 0:
            raise QuantityError(f"{name}: the section does not start in gob at step {step + 1}")
        rib = int(gob[-1]) + 1
        coal = np.arange(rib, n)
        if coal.size == 0 or np.any((laws[coal] < 1) | (laws[coal] > 3)):
            raise QuantityError(f"{name}: the section must run from the gob into solid coal (no openings)")
        stress = self.column("stress", step, seam)[jj, ii]
        sigma0 = float(self.column("overburden", step, seam)[jj[rib], ii[rib]])
        try:
            m = _tavisk.measure_abutment(stress[:rib].tolist(), stress[coal].tolist(), length / (n - 1), sigma0)
        except tavisk.Error as e:
            raise QuantityError(f"{name}: {e.message}") from None
        return m


def run_text(model_text: str, top_text: str | None, name: str, folder: str, threads: int) -> RunView:
    """Runs a model held as text in `folder`; raises EngineError for a run
    that does not end (with the view of its complete steps)."""
    path = os.path.join(folder, name + ".inp")
    with open(path, "w", encoding="latin-1") as f:
        f.write(model_text)
    if top_text is not None:
        with open(os.path.join(folder, name + ".top"), "w", encoding="latin-1") as f:
            f.write(top_text)
    try:
        model = tavisk.read(path)
    except tavisk.Error as e:
        raise EngineError(e.message, e.tag, e.status, None) from None
    try:
        results = model.run(folder=os.path.join(folder, "run"), threads=threads, name=name)
    except tavisk.Error as e:
        partial = e.results if getattr(e, "results", None) is not None and e.results.steps else None
        raise EngineError(e.message, e.tag, e.status, RunView(partial) if partial is not None else None) from None
    return RunView(results)
