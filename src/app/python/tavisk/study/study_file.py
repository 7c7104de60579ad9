"""The study description: what to vary, what to measure, what to compare with.

A study file is TOML.  It names a base model (a description or an input file),
the parameters to vary by their paths into the description, the quantities of
interest each run returns, and optionally measurements to calibrate against.
Everything is checked here, before any model is built or any task is sent, so
that a mistake costs a message, not a cluster's time.
"""

from __future__ import annotations

import difflib
import math
import os
import tomllib
from dataclasses import dataclass, field
from typing import Any

from .errors import StudyError

METHODS = ("grid", "monte-carlo", "latin-hypercube", "calibrate")
DISTRIBUTIONS = ("normal", "lognormal", "uniform", "triangular")
QUANTITY_KINDS = (
    "least-pillar-factor",
    "pillars-below",
    "largest-convergence",
    "value-at",
    "subsidence-at",
    "abutment-extent",
    "gob-load",
    "reduce",
)
REDUCTIONS = ("min", "max", "mean")


@dataclass
class Distribution:
    """A named distribution, with optional truncation to [low, high]."""

    kind: str
    params: dict[str, float]
    low: float = -math.inf
    high: float = math.inf

    def frozen(self):
        """The scipy.stats distribution (before truncation)."""
        from scipy import stats

        p = self.params
        if self.kind == "normal":
            return stats.norm(loc=p["mean"], scale=p["sd"])
        if self.kind == "lognormal":
            # Given by the mean and standard deviation of the value itself,
            # as engineers quote a strength; or by the median and the log sd.
            if "median" in p:
                return stats.lognorm(s=p["log_sd"], scale=p["median"])
            mean, sd = p["mean"], p["sd"]
            sigma2 = math.log(1.0 + (sd / mean) ** 2)
            return stats.lognorm(s=math.sqrt(sigma2), scale=mean / math.sqrt(1.0 + (sd / mean) ** 2))
        if self.kind == "uniform":
            return stats.uniform(loc=p["low"], scale=p["high"] - p["low"])
        if self.kind == "triangular":
            lo, mode, hi = p["low"], p["mode"], p["high"]
            return stats.triang(c=(mode - lo) / (hi - lo), loc=lo, scale=hi - lo)
        raise AssertionError(self.kind)

    def ppf(self, u):
        """Values for probabilities u in (0, 1), truncation honoured."""
        import numpy as np

        d = self.frozen()
        lo = d.cdf(self.low) if math.isfinite(self.low) else 0.0
        hi = d.cdf(self.high) if math.isfinite(self.high) else 1.0
        return d.ppf(lo + np.asarray(u) * (hi - lo))


@dataclass
class Parameter:
    path: str
    values: list[float] | None = None
    distribution: Distribution | None = None
    tie: list[str] = field(default_factory=list)


@dataclass
class Quantity:
    name: str
    kind: str
    options: dict[str, Any]


@dataclass
class Measurement:
    quantity: str
    value: float
    uncertainty: float


@dataclass
class Study:
    path: str                      # the study file
    name: str                      # STUDY: the outputs' prefix
    model: str                     # absolute path of the base model
    method: str
    parameters: list[Parameter]
    quantities: list[Quantity]
    measurements: list[Measurement] = field(default_factory=list)
    samples: int = 0
    seed: int = 0
    correlations: list[tuple[str, str, float]] = field(default_factory=list)
    output: str = ""               # folder of the outputs
    fields: list[str] = field(default_factory=list)
    factor_limit: float | None = None
    threads: int = 1
    refine_evaluations: int = 40

    @property
    def base_is_description(self) -> bool:
        return self.model.lower().endswith(".toml")

    def out(self, suffix: str) -> str:
        return os.path.join(self.output, f"{self.name}{suffix}")


def _where(path: str, what: str) -> str:
    return f"{os.path.basename(path)}: {what}"


def _number(path: str, where: str, v: Any) -> float:
    if isinstance(v, bool) or not isinstance(v, (int, float)) or not math.isfinite(float(v)):
        raise StudyError(_where(path, f"{where} must be a finite number, found {v!r}"))
    return float(v)


def _whole(path: str, where: str, v: Any, lo: int, hi: int) -> int:
    if isinstance(v, bool) or not isinstance(v, int) or not lo <= v <= hi:
        raise StudyError(_where(path, f"{where} must be a whole number from {lo} to {hi}, found {v!r}"))
    return v


def _table(path: str, where: str, v: Any) -> dict:
    if not isinstance(v, dict):
        raise StudyError(_where(path, f"{where} must be a table"))
    return v


def _only(path: str, where: str, t: dict, allowed: set[str]) -> None:
    for k in t:
        if k not in allowed:
            near = difflib.get_close_matches(k, sorted(allowed), n=3)
            hint = f" (did you mean {', '.join(near)}?)" if near else f" (known: {', '.join(sorted(allowed))})"
            raise StudyError(_where(path, f"unknown key {where}.{k}{hint}"))


def _distribution(path: str, where: str, t: dict) -> Distribution:
    kind = t.get("distribution")
    if kind not in DISTRIBUTIONS:
        raise StudyError(_where(path, f"{where}.distribution must be one of {', '.join(DISTRIBUTIONS)}, found {kind!r}"))
    needs = {
        "normal": [("mean", "sd")],
        "lognormal": [("mean", "sd"), ("median", "log_sd")],
        "uniform": [("low", "high")],
        "triangular": [("low", "mode", "high")],
    }[kind]
    params = None
    for keys in needs:
        if all(k in t for k in keys):
            params = {k: _number(path, f"{where}.{k}", t[k]) for k in keys}
            break
    if params is None:
        forms = " or ".join("(" + ", ".join(k) + ")" for k in needs)
        raise StudyError(_where(path, f"{where}: a {kind} distribution needs {forms}"))
    for k in ("sd", "log_sd", "median"):
        if k in params and params[k] <= 0:
            raise StudyError(_where(path, f"{where}.{k} must be positive, found {params[k]:g}"))
    if kind == "lognormal" and "mean" in params and params["mean"] <= 0:
        raise StudyError(_where(path, f"{where}.mean of a lognormal distribution must be positive"))
    if kind in ("uniform", "triangular") and not params["low"] < params["high"]:
        raise StudyError(_where(path, f"{where}: low must be below high"))
    if kind == "triangular" and not params["low"] <= params["mode"] <= params["high"]:
        raise StudyError(_where(path, f"{where}: mode must lie between low and high"))
    d = Distribution(kind, params)
    if "truncate" in t:
        tr = _table(path, f"{where}.truncate", t["truncate"])
        _only(path, f"{where}.truncate", tr, {"low", "high"})
        d.low = _number(path, f"{where}.truncate.low", tr["low"]) if "low" in tr else -math.inf
        d.high = _number(path, f"{where}.truncate.high", tr["high"]) if "high" in tr else math.inf
        if not d.low < d.high:
            raise StudyError(_where(path, f"{where}.truncate: low must be below high"))
        f = d.frozen()
        if (f.cdf(d.high) - f.cdf(d.low)) <= 1e-12:
            raise StudyError(_where(path, f"{where}.truncate keeps no probability of the distribution"))
    return d


def _parameter(path: str, i: int, t: dict) -> Parameter:
    where = f"parameter[{i}]"
    t = _table(path, where, t)
    _only(path, where, t, {"path", "values", "range", "distribution", "mean", "sd", "median", "log_sd",
                           "low", "high", "mode", "truncate", "tie"})
    p = t.get("path")
    if not isinstance(p, str) or not p:
        raise StudyError(_where(path, f"{where}.path must be a key path such as \"rock.lamination\""))
    forms = [k for k in ("values", "range", "distribution") if k in t]
    if len(forms) != 1:
        raise StudyError(_where(path, f"{where} ({p}): give exactly one of values, range or distribution"))
    par = Parameter(path=p)
    if "values" in t:
        vs = t["values"]
        if not isinstance(vs, list) or not vs:
            raise StudyError(_where(path, f"{where}.values must be a non-empty list of numbers"))
        par.values = [_number(path, f"{where}.values", v) for v in vs]
    elif "range" in t:
        r = _table(path, f"{where}.range", t["range"])
        _only(path, f"{where}.range", r, {"from", "to", "steps"})
        a = _number(path, f"{where}.range.from", r.get("from"))
        b = _number(path, f"{where}.range.to", r.get("to"))
        n = _whole(path, f"{where}.range.steps", r.get("steps"), 2, 10000)
        par.values = [a + (b - a) * k / (n - 1) for k in range(n)]
    else:
        par.distribution = _distribution(path, where, t)
    tie = t.get("tie", [])
    if isinstance(tie, str):
        tie = [tie]
    if not isinstance(tie, list) or not all(isinstance(x, str) for x in tie):
        raise StudyError(_where(path, f"{where}.tie must be a key path or a list of them"))
    par.tie = list(tie)
    return par


_QUANTITY_KEYS = {
    "least-pillar-factor": {"polygon", "region"},
    "pillars-below": {"factor", "polygon", "region"},
    "largest-convergence": set(),
    "value-at": {"column", "point"},
    "subsidence-at": {"point", "plane"},
    "abutment-extent": {"section"},
    "gob-load": {"section"},
    "reduce": {"column", "op", "region", "polygon"},
}


def _point(path: str, where: str, v: Any) -> tuple[float, float]:
    if not isinstance(v, list) or len(v) != 2:
        raise StudyError(_where(path, f"{where} must be [x, y]"))
    return (_number(path, where, v[0]), _number(path, where, v[1]))


def _quantity(path: str, i: int, t: dict) -> Quantity:
    where = f"quantity[{i}]"
    t = _table(path, where, t)
    name, kind = t.get("name"), t.get("kind")
    if not isinstance(name, str) or not name.isidentifier():
        raise StudyError(_where(path, f"{where}.name must be a plain name (letters, digits, _), found {name!r}"))
    if kind not in QUANTITY_KINDS:
        near = difflib.get_close_matches(str(kind), QUANTITY_KINDS, n=2)
        hint = f" (did you mean {', '.join(near)}?)" if near else ""
        raise StudyError(_where(path, f"{where} ({name}).kind must be one of {', '.join(QUANTITY_KINDS)}, "
                                f"found {kind!r}{hint}"))
    at = f"{where} ({name})"
    _only(path, at, t, _QUANTITY_KEYS[kind] | {"name", "kind", "step", "seam"})
    o: dict[str, Any] = {}
    o["step"] = t.get("step", -1)
    if isinstance(o["step"], bool) or not isinstance(o["step"], int) or (o["step"] < 1 and o["step"] != -1):
        raise StudyError(_where(path, f"{at}.step must be a step number (1, 2, ...) or -1 for the last"))
    o["seam"] = t.get("seam", 1)
    if isinstance(o["seam"], bool) or not isinstance(o["seam"], (int, str)):
        raise StudyError(_where(path, f"{at}.seam must be a seam's number or name"))
    if "point" in t:
        o["point"] = _point(path, f"{at}.point", t["point"])
    elif kind in ("value-at", "subsidence-at"):
        raise StudyError(_where(path, f"{at} needs point = [x, y]"))
    if kind in ("value-at", "reduce"):
        c = t.get("column")
        if not isinstance(c, str) or not c:
            raise StudyError(_where(path, f"{at} needs column = \"NAME\" (a result column)"))
        o["column"] = c
    if kind == "reduce":
        op = t.get("op")
        if op not in REDUCTIONS:
            raise StudyError(_where(path, f"{at}.op must be one of {', '.join(REDUCTIONS)}"))
        o["op"] = op
    if "polygon" in t:
        poly = t["polygon"]
        if not isinstance(poly, list) or len(poly) < 3:
            raise StudyError(_where(path, f"{at}.polygon must list at least three [x, y] corners"))
        o["polygon"] = [_point(path, f"{at}.polygon", v) for v in poly]
    if "region" in t:
        r = _table(path, f"{at}.region", t["region"])
        _only(path, f"{at}.region", r, {"x", "y"})
        xs = [_number(path, f"{at}.region.x", v) for v in r.get("x", [])]
        ys = [_number(path, f"{at}.region.y", v) for v in r.get("y", [])]
        if len(xs) != 2 or len(ys) != 2 or xs[0] >= xs[1] or ys[0] >= ys[1]:
            raise StudyError(_where(path, f"{at}.region must be {{ x = [x1, x2], y = [y1, y2] }} with x1 < x2, y1 < y2"))
        o["polygon"] = [(xs[0], ys[0]), (xs[1], ys[0]), (xs[1], ys[1]), (xs[0], ys[1])]
    if kind == "pillars-below":
        o["factor"] = _number(path, f"{at}.factor", t.get("factor"))
    if kind == "subsidence-at":
        o["plane"] = _whole(path, f"{at}.plane", t.get("plane", 1), 1, 1000)
    if kind in ("abutment-extent", "gob-load"):
        s = _table(path, f"{at}.section", t.get("section"))
        _only(path, f"{at}.section", s, {"from", "to"})
        o["from"] = _point(path, f"{at}.section.from", s.get("from"))
        o["to"] = _point(path, f"{at}.section.to", s.get("to"))
        if o["from"] == o["to"]:
            raise StudyError(_where(path, f"{at}.section: from and to must differ"))
    return Quantity(name=name, kind=kind, options=o)


def load(path: str) -> Study:
    """Reads and checks a study file.  Raises StudyError naming the file and key."""
    try:
        with open(path, "rb") as f:
            data = tomllib.load(f)
    except FileNotFoundError:
        raise StudyError(f"{path}: no such study file") from None
    except tomllib.TOMLDecodeError as e:
        raise StudyError(f"{path}: not a valid TOML file: {e}") from None
    except OSError as e:
        raise StudyError(f"{path}: cannot be read: {e.strerror}") from None
    _only(path, "(top level)", data, {"study", "parameter", "correlation", "quantity", "measurement"})
    st = _table(path, "[study]", data.get("study", {}))
    _only(path, "study", st, {"name", "model", "method", "samples", "seed", "output", "fields",
                              "factor_limit", "threads", "refine_evaluations"})
    here = os.path.dirname(os.path.abspath(path))
    model = st.get("model")
    if not isinstance(model, str) or not model:
        raise StudyError(_where(path, "study.model must name a description (.toml) or an input file (.inp)"))
    model = os.path.normpath(os.path.join(here, model))
    if not model.lower().endswith((".toml", ".inp")):
        raise StudyError(_where(path, f"study.model must be a .toml description or an .inp input file, found {model}"))
    if not os.path.isfile(model):
        raise StudyError(_where(path, f"study.model: {model} does not exist"))
    method = st.get("method", "grid")
    if method not in METHODS:
        raise StudyError(_where(path, f"study.method must be one of {', '.join(METHODS)}, found {method!r}"))
    base = os.path.basename(path)
    default_name = base[: -len("-study.toml")] if base.endswith("-study.toml") else os.path.splitext(base)[0]
    name = st.get("name", default_name)
    if not isinstance(name, str) or not name or any(c in name for c in "/\\\0"):
        raise StudyError(_where(path, f"study.name must be a plain file name prefix, found {name!r}"))
    output = st.get("output", ".")
    if not isinstance(output, str):
        raise StudyError(_where(path, "study.output must be a folder"))
    output = os.path.normpath(os.path.join(here, output))

    params = [_parameter(path, i + 1, t) for i, t in enumerate(data.get("parameter", []))]
    if not params:
        raise StudyError(_where(path, "a study needs at least one [[parameter]]"))
    seen: set[str] = set()
    for p in params:
        for q in [p.path, *p.tie]:
            if q in seen:
                raise StudyError(_where(path, f"the key path {q} is varied twice"))
            seen.add(q)
    quantities = [_quantity(path, i + 1, t) for i, t in enumerate(data.get("quantity", []))]
    if not quantities:
        raise StudyError(_where(path, "a study needs at least one [[quantity]]"))
    names = [q.name for q in quantities]
    dup = {n for n in names if names.count(n) > 1}
    if dup:
        raise StudyError(_where(path, f"quantity names must differ: {', '.join(sorted(dup))}"))

    s = Study(path=os.path.abspath(path), name=name, model=model, method=method,
              parameters=params, quantities=quantities, output=output)
    sampled = [p for p in params if p.distribution is not None]
    listed = [p for p in params if p.values is not None]
    if method in ("monte-carlo", "latin-hypercube"):
        if listed:
            raise StudyError(_where(path, f"a {method} study samples every parameter from a distribution; "
                                    f"{listed[0].path} gives values"))
        s.samples = _whole(path, "study.samples", st.get("samples"), 1, 1_000_000)
        s.seed = _whole(path, "study.seed (the same seed gives the same samples)", st.get("seed"), 0, 2**63 - 1)
    elif sampled:
        raise StudyError(_where(path, f"a {method} study takes values or ranges; {sampled[0].path} gives a distribution"))
    for i, c in enumerate(data.get("correlation", [])):
        where = f"correlation[{i + 1}]"
        c = _table(path, where, c)
        _only(path, where, c, {"between", "rank"})
        b = c.get("between")
        if not isinstance(b, list) or len(b) != 2 or not all(isinstance(x, str) for x in b) or b[0] == b[1]:
            raise StudyError(_where(path, f"{where}.between must name two different parameter paths"))
        for x in b:
            if x not in {p.path for p in sampled}:
                raise StudyError(_where(path, f"{where}: {x} is not a sampled parameter"))
        r = _number(path, f"{where}.rank", c.get("rank"))
        if not -1 < r < 1:
            raise StudyError(_where(path, f"{where}.rank must lie strictly between -1 and 1"))
        s.correlations.append((b[0], b[1], r))
    if s.correlations and method not in ("monte-carlo", "latin-hypercube"):
        raise StudyError(_where(path, "rank correlations need a monte-carlo or latin-hypercube study"))

    for i, m in enumerate(data.get("measurement", [])):
        where = f"measurement[{i + 1}]"
        m = _table(path, where, m)
        _only(path, where, m, {"quantity", "value", "uncertainty"})
        q = m.get("quantity")
        if q not in names:
            near = difflib.get_close_matches(str(q), names, n=3)
            hint = f" (did you mean {', '.join(near)}?)" if near else ""
            raise StudyError(_where(path, f"{where}.quantity {q!r} is not a [[quantity]] of the study{hint}"))
        u = _number(path, f"{where}.uncertainty", m.get("uncertainty"))
        if u <= 0:
            raise StudyError(_where(path, f"{where}.uncertainty must be positive"))
        s.measurements.append(Measurement(q, _number(path, f"{where}.value", m.get("value")), u))
    if method == "calibrate":
        if not s.measurements:
            raise StudyError(_where(path, "a calibrate study needs at least one [[measurement]]"))
        if not 1 <= len(params) <= 4:
            raise StudyError(_where(path, "a calibrate study varies one to four parameters"))
        s.refine_evaluations = _whole(path, "study.refine_evaluations", st.get("refine_evaluations", 40), 0, 10000)

    fields = st.get("fields", [])
    if not isinstance(fields, list) or not all(isinstance(x, str) for x in fields):
        raise StudyError(_where(path, "study.fields must be a list of result column names"))
    s.fields = fields
    if "factor_limit" in st:
        s.factor_limit = _number(path, "study.factor_limit", st["factor_limit"])
        if s.factor_limit <= 0:
            raise StudyError(_where(path, "study.factor_limit must be positive"))
    s.threads = _whole(path, "study.threads (engine threads per run)", st.get("threads", 1), 1, 256)
    return s
