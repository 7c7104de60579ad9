"""A model description (TOML) whose values are set in place: :class:`Description`."""

from __future__ import annotations

import os
import tomllib
from typing import Any, List, Optional

from . import _tavisk
from ._errors import Error
from .model import Model, PathLike


class Description:
    """A model description, changed key by key with its comments and layout kept.

    ``d.set("rock.lamination", 80)`` writes the number in place of the old one through
    the builder's in-place editor (a value given with a unit, "30 ft", keeps its unit);
    a part of the key may name a table of an array of tables by its ``name``
    (``d.set("gob.gob.initial_modulus", 2500)``) or by its index from 0.
    ``d.build()`` builds the description as it is now; ``d.save(path)`` writes it.
    """

    def __init__(self, text: str, path: PathLike) -> None:
        """A description held as ``text``; ``path`` names it in messages and its folder is
        where its plans are found (the file need not exist)."""
        if not isinstance(text, str):
            raise TypeError("text must be a str, not %s" % type(text).__name__)
        self.text: str = text
        self.path: str = os.fspath(path)

    @classmethod
    def load(cls, path: PathLike) -> "Description":
        """Reads the description file ``path``."""
        path = os.fspath(path)
        try:
            with open(path, encoding="utf-8") as f:
                return cls(f.read(), path)
        except OSError as e:
            raise Error("%s: the model description cannot be opened (%s) - MB1" % (path, e.strerror), "MB1", 1)

    def _parsed(self) -> Any:
        try:
            return tomllib.loads(self.text)
        except tomllib.TOMLDecodeError as e:
            raise Error("%s: %s - MB1" % (self.path, e), "MB1", 1)

    def _engine_path(self, key: str) -> List[str]:
        if not isinstance(key, str) or not key:
            raise TypeError("a key is a dotted path such as \"rock.lamination\", not %r" % (key,))
        node: Any = self._parsed()
        parts: List[str] = []
        for part in key.split("."):
            if isinstance(node, list):
                if part.isdigit() and int(part) < len(node):
                    index = int(part)
                else:
                    names = [t.get("name") for t in node if isinstance(t, dict)]
                    if part not in names:
                        raise KeyError("%s: key %s: no table named %r (names: %s)"
                                       % (self.path, key, part, ", ".join(str(n) for n in names)))
                    index = names.index(part)
                parts.append(str(index))
                node = node[index]
            elif isinstance(node, dict):
                if part not in node:
                    raise KeyError("%s: key %s: %r is not in the description (there: %s)"
                                   % (self.path, key, part, ", ".join(node)))
                parts.append(part)
                node = node[part]
            else:
                raise KeyError("%s: key %s: %r is below a value" % (self.path, key, part))
        return parts

    def get(self, key: str) -> Any:
        """The value at a dotted key, as TOML gives it."""
        node: Any = self._parsed()
        for part in self._engine_path(key):
            node = node[int(part)] if isinstance(node, list) else node[part]
        return node

    def set(self, key: str, value: float) -> None:
        """Sets the number at a dotted key in place (comments and layout kept)."""
        if isinstance(value, bool) or not isinstance(value, (int, float)):
            raise TypeError("%s must be a number, not %s" % (key, type(value).__name__))
        self.text = _tavisk.set_description_value(self.text, self.path, self._engine_path(key), float(value))

    def build(self) -> Model:
        """Builds the description as it is now into a :class:`tavisk.Model`."""
        return Model(_tavisk.build_text(self.text, self.path), self.path)

    def save(self, path: Optional[PathLike] = None) -> None:
        """Writes the text to ``path`` (default: the description's own path)."""
        with open(os.fspath(path) if path is not None else self.path, "w", encoding="utf-8") as f:
            f.write(self.text)

    def __repr__(self) -> str:
        return "<tavisk.Description %r>" % self.path
