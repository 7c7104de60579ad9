"""The built model at the level of the laws: :class:`Model` and its parts."""

from __future__ import annotations

import os
import shutil
import tempfile
import threading
from typing import Any, Callable, Dict, Iterator, List, NamedTuple, Optional, Sequence, Tuple, Union

import numpy as np

from . import _tavisk
from ._errors import Error

PathLike = Union[str, "os.PathLike[str]"]


class Progress(NamedTuple):
    """What the terminal's status line of ``tavisk run`` shows, as a run goes on."""

    step: int  #: the mining step being solved (from 1)
    steps: int  #: the number of steps of the model
    seam: int  #: the seam being solved
    source_seam: int  #: the seam whose stresses are projected onto ``seam`` (0: none)
    level: int  #: the detail level, 3 (coarse) down to 0
    iteration: int  #: the SOR iteration of the latest solve
    change: float  #: its largest change
    row: int  #: the grid line a projection has reached (0: none)
    elapsed: int  #: seconds since the run started
    phase: str  #: the phase of the run ("Initializing Data", ...)


def _check(field: str, value: float) -> None:
    text, line = _tavisk.check_field(field, float(value))
    if text:
        raise Error(text, "RI%dv" % line, line)


def _number(name: str, value: Any, kind: type) -> Any:
    if isinstance(value, bool) or not isinstance(value, (int, float, np.integer, np.floating)):
        raise TypeError("%s must be a number, not %s" % (name, type(value).__name__))
    if kind is int:
        if float(value) != int(value):
            raise TypeError("%s must be a whole number, not %r" % (name, value))
        return int(value)
    return float(value)


class _Part:
    """A group of the model's input fields, each kept in the model's field table.

    Setting a field checks its type and its range against the engine's table
    of valid values (the reader's own checks) before it is kept.
    """

    _fields: Dict[str, Tuple[str, type]] = {}
    _title = ""

    def __init__(self, model: "Model") -> None:
        object.__setattr__(self, "_model", model)

    def __getattr__(self, name: str) -> Any:
        fields = type(self)._fields
        if name not in fields:
            raise AttributeError("%s has no field %r (its fields: %s)" % (self._title, name, ", ".join(fields)))
        return self._model._fields[fields[name][0]]

    def __setattr__(self, name: str, value: Any) -> None:
        fields = type(self)._fields
        if name not in fields:
            raise AttributeError("%s has no field %r (its fields: %s)" % (self._title, name, ", ".join(fields)))
        engine, kind = fields[name]
        if kind is bool:
            if value not in (0, 1, True, False):
                raise TypeError("%s.%s is a switch: 0 or 1 (or a bool), not %r" % (self._title, name, value))
            value = int(value)
        else:
            value = _number("%s.%s" % (self._title, name), value, kind)
        _check(engine, value)
        self._model._fields[engine] = value

    def __dir__(self) -> List[str]:
        return list(type(self)._fields)

    def as_dict(self) -> Dict[str, Any]:
        """The fields of this part by name."""
        return {name: getattr(self, name) for name in type(self)._fields}

    def __repr__(self) -> str:
        return "%s(%s)" % (type(self).__name__, ", ".join("%s=%r" % kv for kv in self.as_dict().items()))


class RockMass(_Part):
    """The layered overburden: ``poissons_ratio``, ``modulus``, ``lamination`` (the layer
    thickness) and ``stress_gradient``, in the input file's units."""

    _title = "rock"
    _fields = {
        "poissons_ratio": ("m_poissonsRatio", float),
        "modulus": ("m_elasticModulus", float),
        "lamination": ("m_layerThickness", float),
        "stress_gradient": ("m_stressGradient", float),
    }


class Grid(_Part):
    """The element grid: ``element_width`` and the symmetry edges (switches); ``nx`` and
    ``ny`` follow from the step codes' shape."""

    _title = "grid"
    _fields = {
        "element_width": ("m_elementWidth", float),
        "symmetry_north": ("m_bcNorth", bool),
        "symmetry_east": ("m_bcEast", bool),
        "symmetry_south": ("m_bcSouth", bool),
        "symmetry_west": ("m_bcWest", bool),
    }

    @property
    def nx(self) -> int:
        """Elements along X."""
        return int(self._model.codes.shape[3])

    @property
    def ny(self) -> int:
        """Elements along Y."""
        return int(self._model.codes.shape[2])


class Solver(_Part):
    """Iteration control: ``relaxation``, ``convergence``, ``max_iterations``, ``start_step``."""

    _title = "solver"
    _fields = {
        "relaxation": ("m_relaxFactor", float),
        "convergence": ("m_convergence", float),
        "max_iterations": ("m_maxIterations", int),
        "start_step": ("m_startStep", int),
    }


class Options(_Part):
    """The optional phases, as switches (0 or 1)."""

    _title = "options"
    _fields = {
        "surface_effects": ("m_surfaceEffects", bool),
        "topography": ("m_calcTopo", bool),
        "safety_factors": ("m_calcSafetyFactors", bool),
        "remote_strains": ("m_calcRemoteStrains", bool),
        "energy": ("m_calcEnergy", bool),
        "fault": ("m_includeFault", bool),
        "roof_stresses": ("m_calcRoofStress", bool),
    }


class OffSeam(_Part):
    """The horizontal off-seam planes: their block grid and ``z``, the plane elevations
    (a list; its length is the number of planes)."""

    _title = "off_seam"
    _fields = {
        "num_blocks": ("m_offSeamNumBlocks", int),
        "block_width": ("m_offSeamBlockWidth", float),
        "nx": ("m_offSeamNumX", int),
        "ny": ("m_offSeamNumY", int),
        "x": ("m_offSeamX", float),
        "y": ("m_offSeamY", float),
    }

    @property
    def z(self) -> List[float]:
        """The planes' elevations (a copy; assign a new list to change them)."""
        return list(self._model._fields["off_seam_z"])

    @z.setter
    def z(self, values: Sequence[float]) -> None:
        planes = [_number("off_seam.z", v, float) for v in values]
        for v in planes:
            _check("m_offSeamZ", v)
        self._model._fields["off_seam_z"] = planes

    def __setattr__(self, name: str, value: Any) -> None:
        if name == "z":
            object.__setattr__(self, name, value)
        else:
            super().__setattr__(name, value)


class Fault(_Part):
    """The fault rectangle in grid lines, and its direction."""

    _title = "fault"
    _fields = {
        "parallel_y": ("m_faultParallelY", int),
        "x_first": ("m_faultXFirst", int),
        "x_last": ("m_faultXLast", int),
        "y_first": ("m_faultYFirst", int),
        "y_last": ("m_faultYLast", int),
    }


_LAWS = _tavisk.laws()
_CODES = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"


class Material:
    """One seam material: its code letter, its law and the law's values by name.

    ``m.materials["B"].peak_stress = 5e6`` sets one value; ``law`` (1..6 or the law's
    name) changes the law. Values are checked against the engine's ranges of the law.
    """

    __slots__ = ("_model", "_index")

    def __init__(self, model: "Model", index: int) -> None:
        object.__setattr__(self, "_model", model)
        object.__setattr__(self, "_index", index)

    @property
    def code(self) -> str:
        """The code letter of the material in the step codes."""
        return _CODES[self._index]

    @property
    def law(self) -> int:
        """The law's type, 1..6."""
        return int(self._model._fields["materials"][self._index][0])

    @property
    def law_name(self) -> str:
        """The law's name in words ("strain softening coal", ...)."""
        return str(_LAWS[self.law - 1]["name"])

    @property
    def values(self) -> Tuple[float, ...]:
        """The five values as the input file holds them (unused ones included)."""
        return tuple(self._model._fields["materials"][self._index][1])

    def value_names(self) -> List[str]:
        """The names of the values this law uses."""
        return [v for v in _LAWS[self.law - 1]["values"] if v]

    def _store(self, law: int, values: Sequence[float]) -> None:
        text = _tavisk.check_material(law, list(values))
        if text:
            raise Error("Material %s: %s - RI4v" % (self.code, text), "RI4v", 4)
        self._model._fields["materials"][self._index] = (law, list(values))

    def set(self, law: Optional[Union[int, str]] = None, **values: float) -> None:
        """Sets the law and any number of values at once (checked together)."""
        new_law = self.law if law is None else _law_type(law)
        props = list(self.values)
        names = _LAWS[new_law - 1]["values"]
        for name, value in values.items():
            if name not in names or not name:
                raise AttributeError("the law %r has no value %r (its values: %s)"
                                     % (_LAWS[new_law - 1]["name"], name, ", ".join(v for v in names if v)))
            props[names.index(name)] = _number(name, value, float)
        self._store(new_law, props)

    def __getattr__(self, name: str) -> float:
        names = _LAWS[self.law - 1]["values"]
        if name and name in names:
            return float(self.values[names.index(name)])
        raise AttributeError("material %s (%s) has no value %r (its values: %s)"
                             % (self.code, self.law_name, name, ", ".join(self.value_names())))

    def __setattr__(self, name: str, value: Any) -> None:
        if name == "law":
            self.set(law=value)
        else:
            self.set(**{name: value})

    def __repr__(self) -> str:
        return "Material(%r, %r, %s)" % (self.code, self.law_name,
                                         ", ".join("%s=%r" % (n, getattr(self, n)) for n in self.value_names()))


def _law_type(law: Union[int, str]) -> int:
    if isinstance(law, str):
        folded = "".join(c for c in law.lower() if c.isalnum())
        for entry in _LAWS:
            if "".join(c for c in entry["name"] if c.isalnum()) == folded:
                return int(entry["type"])
        raise Error("no material law is named %r (laws: %s)" % (law, ", ".join(e["name"] for e in _LAWS)), "", 1)
    if isinstance(law, bool) or not isinstance(law, (int, np.integer)) or not 1 <= law <= len(_LAWS):
        raise TypeError("a material law is 1 to %d or its name, not %r" % (len(_LAWS), law))
    return int(law)


class Materials(Sequence[Material]):
    """The model's materials, by position (0..) or by code letter ("A", "B", ...)."""

    def __init__(self, model: "Model") -> None:
        self._model = model

    def __len__(self) -> int:
        return len(self._model._fields["materials"])

    def __getitem__(self, key: Union[int, str]) -> Material:  # type: ignore[override]
        if isinstance(key, str):
            if key not in _CODES[: len(self)]:
                raise KeyError("no material has the code %r (codes: %s)" % (key, _CODES[: len(self)]))
            return Material(self._model, _CODES.index(key))
        if not -len(self) <= key < len(self):
            raise IndexError("material %d of %d" % (key, len(self)))
        return Material(self._model, key % len(self))

    def __iter__(self) -> Iterator[Material]:
        return (Material(self._model, k) for k in range(len(self)))

    def append(self, law: Union[int, str], **values: float) -> Material:
        """Adds a material of a law (values by name, the others 0); returns it."""
        if len(self) >= len(_CODES):
            raise Error("a model has at most %d materials" % len(_CODES), "", 1)
        self._model._fields["materials"].append((_law_type(law), [0.0] * 5))
        material = Material(self._model, len(self) - 1)
        try:
            material.set(**values)
        except Exception:
            self._model._fields["materials"].pop()
            raise
        return material

    def __repr__(self) -> str:
        return "[%s]" % ", ".join(repr(m) for m in self)


class Seam:
    """One seam: ``x``, ``y`` (the origin of its grid), ``z`` (elevation) and ``thickness``."""

    __slots__ = ("_model", "_index")
    _names = ("x", "y", "z", "thickness")
    _engine = ("m_seamX", "m_seamY", "m_seamZ", "m_seamThickness")

    def __init__(self, model: "Model", index: int) -> None:
        object.__setattr__(self, "_model", model)
        object.__setattr__(self, "_index", index)

    @property
    def name(self) -> str:
        """The seam's name from the description ("Seam n" for an input file)."""
        return self._model.seam_names[self._index]

    def __getattr__(self, name: str) -> float:
        if name in Seam._names:
            return float(self._model._fields["seams"][self._index][Seam._names.index(name)])
        raise AttributeError("a seam has no field %r (its fields: x, y, z, thickness)" % name)

    def __setattr__(self, name: str, value: Any) -> None:
        if name not in Seam._names:
            raise AttributeError("a seam has no field %r (its fields: x, y, z, thickness)" % name)
        k = Seam._names.index(name)
        value = _number("seam." + name, value, float)
        _check(Seam._engine[k], value)
        values = list(self._model._fields["seams"][self._index])
        values[k] = value
        self._model._fields["seams"][self._index] = tuple(values)

    def __repr__(self) -> str:
        return "Seam(%r, x=%r, y=%r, z=%r, thickness=%r)" % (self.name, self.x, self.y, self.z, self.thickness)


class Model:
    """A model as the engine reads it: every input field at the level of the laws and the
    step codes. Made by :func:`tavisk.read`, :func:`tavisk.build`, :func:`tavisk.build_text`
    or :meth:`tavisk.Description.build`.

    Parts: ``rock``, ``materials``, ``grid``, ``seams``, ``solver``, ``options``, ``off_seam``,
    ``fault``; ``codes`` is a uint8 array [step, seam, y, x] of code characters (``ord("A")``
    for material A, ``ord("1")`` for mined out), y and x from 0 for elements 1..NY, 1..NX.
    """

    def __init__(self, data: Dict[str, Any], source: str = "") -> None:
        fields = dict(data["fields"])
        fields["materials"] = [(int(t), list(v)) for t, v in fields["materials"]]
        fields["seams"] = [tuple(s) for s in fields["seams"]]
        fields["off_seam_z"] = list(fields["off_seam_z"])
        object.__setattr__(self, "_fields", fields)
        codes = np.ascontiguousarray(data["codes"], dtype=np.uint8)
        object.__setattr__(self, "_codes", codes)
        steps, seams = codes.shape[0], codes.shape[1]
        object.__setattr__(self, "step_names", list(data.get("step_names") or
                                                    ["Step %d" % (n + 1) for n in range(steps)]))
        object.__setattr__(self, "seam_names", list(data.get("seam_names") or
                                                    ["Seam %d" % (s + 1) for s in range(seams)]))
        object.__setattr__(self, "warnings", list(data.get("warnings", [])))
        object.__setattr__(self, "build_summary", str(data.get("summary", "")))
        object.__setattr__(self, "top_text", data.get("top_text"))
        object.__setattr__(self, "stages_text", str(data.get("stages_text", "")))
        object.__setattr__(self, "field_coal_text", str(data.get("field_coal_text", "")))
        object.__setattr__(self, "source", source)
        for name, part in (("rock", RockMass), ("grid", Grid), ("solver", Solver), ("options", Options),
                           ("off_seam", OffSeam), ("fault", Fault)):
            object.__setattr__(self, name, part(self))
        object.__setattr__(self, "materials", Materials(self))

    # ---- plain fields ---------------------------------------------------------------
    @property
    def title(self) -> str:
        """The title, the input file's first line (at most 99 characters)."""
        return str(self._fields["m_title"])

    @title.setter
    def title(self, value: str) -> None:
        if not isinstance(value, str):
            raise TypeError("title must be a str, not %s" % type(value).__name__)
        if "\n" in value or "\r" in value or len(value) > 99:
            raise Error("the title must be one line of at most 99 characters - RI1", "RI1", 1)
        self._fields["m_title"] = value

    @property
    def unit_system(self) -> int:
        """The unit system 0..3 (0, 1: inches and psi; 2, 3: metres and pascals)."""
        return int(self._fields["m_unitSystem"])

    @unit_system.setter
    def unit_system(self, value: int) -> None:
        value = _number("unit_system", value, int)
        _check("m_unitSystem", value)
        self._fields["m_unitSystem"] = value

    @property
    def length_unit(self) -> str:
        """The unit of the model's lengths and coordinates: "in" or "m"."""
        return "m" if self.unit_system >= 2 else "in"

    @property
    def codes(self) -> np.ndarray:
        """The step codes, uint8 [step, seam, y, x] (changed in place or replaced whole)."""
        return self._codes

    @codes.setter
    def codes(self, value: np.ndarray) -> None:
        array = np.asarray(value)
        if array.ndim != 4 or array.shape[1] != len(self._fields["seams"]):
            raise Error("the step codes are an array of steps x %d seams x NY x NX, not of shape %s"
                        % (len(self._fields["seams"]), array.shape), "", 1)
        if array.dtype.kind in "SU":
            array = np.vectorize(ord, otypes=[np.uint8])(array)
        if array.shape[0] != self._codes.shape[0]:
            # Other steps: the description's step names and loading stages no longer apply.
            object.__setattr__(self, "step_names", ["Step %d" % (n + 1) for n in range(array.shape[0])])
            object.__setattr__(self, "stages_text", "")
        object.__setattr__(self, "_codes", np.ascontiguousarray(array, dtype=np.uint8))

    @property
    def seams(self) -> List[Seam]:
        """The seams, in the input file's order."""
        return [Seam(self, s) for s in range(len(self._fields["seams"]))]

    @property
    def steps(self) -> int:
        """The number of mining steps."""
        return int(self._codes.shape[0])

    def __setattr__(self, name: str, value: Any) -> None:
        if isinstance(getattr(type(self), name, None), property):
            object.__setattr__(self, name, value)
        elif name in ("step_names", "seam_names"):
            object.__setattr__(self, name, [str(v) for v in value])
        else:
            raise AttributeError("a Model has no field %r to set (set parts' fields, e.g. m.rock.lamination)" % name)

    # ---- files ----------------------------------------------------------------------
    def _engine_fields(self) -> Dict[str, Any]:
        fields = dict(self._fields)
        fields["m_numX"] = int(self._codes.shape[3])
        fields["m_numY"] = int(self._codes.shape[2])
        fields["m_numSteps"] = int(self._codes.shape[0])
        return fields

    def input_text(self) -> str:
        """The input file's text, as the engine's writer writes it."""
        return _tavisk.input_text(self._engine_fields(), self._codes)

    def write(self, path: PathLike) -> None:
        """Writes the input file through the engine's writer (and, with topography, the
        ground surface file ``.top`` beside it)."""
        path = os.fspath(path)
        _tavisk.write_input(self._engine_fields(), self._codes, path)
        base = os.path.splitext(path)[0]
        if self._fields["m_calcTopo"] == 1 and self.top_text is not None:
            with open(base + ".top", "wb") as top:
                top.write(self.top_text)
        # The loading stages of a scheduled description, for the pillar table (as `tavisk build`).
        if self.stages_text:
            with open(base + "_stages.txt", "w", encoding="utf-8") as stages:
                stages.write(self.stages_text)
        elif os.path.exists(base + "_stages.txt"):
            os.remove(base + "_stages.txt")
        # The field-data coal's strengths, for the pillar table's empirical columns (as `tavisk build`).
        if self.field_coal_text:
            with open(base + "_field_coal.txt", "w", encoding="utf-8") as coal:
                coal.write(self.field_coal_text)
        elif os.path.exists(base + "_field_coal.txt"):
            os.remove(base + "_field_coal.txt")

    def fields(self) -> Dict[str, Any]:
        """Every input field by the engine's name (a copy), for comparisons and records."""
        fields = self._engine_fields()
        fields["materials"] = [(t, list(v)) for t, v in fields["materials"]]
        fields["seams"] = list(fields["seams"])
        fields["off_seam_z"] = list(fields["off_seam_z"])
        return fields

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Model):
            return NotImplemented
        return self.fields() == other.fields() and np.array_equal(self._codes, other._codes)

    __hash__ = None  # type: ignore[assignment]

    def copy(self) -> "Model":
        """An independent copy."""
        data = {"fields": self.fields(), "codes": self._codes.copy(), "step_names": self.step_names,
                "seam_names": self.seam_names, "warnings": self.warnings, "summary": self.build_summary,
                "top_text": self.top_text, "stages_text": self.stages_text,
                "field_coal_text": self.field_coal_text}
        return Model(data, self.source)

    def __repr__(self) -> str:
        return "<tavisk.Model %r: %d seams, %d steps, %d x %d elements>" % (
            self.title, len(self._fields["seams"]), self.steps, self._codes.shape[3], self._codes.shape[2])

    # ---- running --------------------------------------------------------------------
    def run(self, folder: Optional[PathLike] = None, threads: int = 1,
            progress: Optional[Callable[[Progress], Any]] = None, stop: Optional[threading.Event] = None,
            name: str = "model", console: bool = False) -> "Results":
        """Runs the model as ``tavisk run`` does and returns its :class:`Results`.

        The input file ``name.inp`` (and ``.top``) is written into ``folder`` (a new temporary
        folder when it is None, removed with the results), and the report, result and step
        code files go next to it. ``progress`` is called with a :class:`Progress` as the run
        goes on; setting ``stop`` (a ``threading.Event``) from another thread ends the run
        at its next safe point, marked interrupted as with Ctrl-C. The GIL is released while
        the engine works, so other threads (another run too) go on.

        Raises :class:`tavisk.Error` (tag, exit status) when the model is refused or the run
        does not end; its ``results`` then hold the complete steps, marked as such.
        """
        from .results import Results

        if isinstance(threads, bool) or not isinstance(threads, int) or threads < 0:
            raise TypeError("threads must be a whole number of at least 0 (0: every core), not %r" % (threads,))
        if stop is not None and not callable(getattr(stop, "is_set", None)):
            raise TypeError("stop must be a threading.Event (or have is_set()), not %s" % type(stop).__name__)
        keeper = None
        if folder is None:
            keeper = tempfile.TemporaryDirectory(prefix="tavisk-")
            folder = keeper.name
        folder = os.fspath(folder)
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name + ".inp")
        self.write(path)
        tell = None
        if progress is not None:
            def tell(fields: Dict[str, Any]) -> None:
                progress(Progress(**fields))
        out = _tavisk.run(path, threads, tell, stop, console)
        results = Results._from_run(self.copy(), path, out, keeper)
        if not out["completed"] or out["status"] != 0:
            raise Error(out["error"] or "".join(out["messages"]) or "the run did not end", out["tag"],
                        out["status"], results=results)
        return results
