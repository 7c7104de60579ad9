"""The one exception of the package."""

from __future__ import annotations

from typing import Any, Optional


class Error(Exception):
    """An error of the engine: bad input, a failed or stopped run, unreadable results.

    Attributes:
        message: the engine's text (the first line ends in the tag, as on the command line).
        tag: the message tag, e.g. ``"RI4v"``, ``"SOR1"``, ``"RM4"`` (``""`` when the text has none).
        status: the exit status the command line would give for it.
        results: for a run that did not end, the results of its complete steps
            (a :class:`tavisk.Results` marked as not complete), else ``None``.
    """

    def __init__(self, message: str, tag: str = "", status: int = 1, results: Optional[Any] = None) -> None:
        super().__init__(message.rstrip("\n"))
        self.message: str = message.rstrip("\n")
        self.tag: str = tag
        self.status: int = status
        self.results: Optional[Any] = results

    def __str__(self) -> str:
        return self.message
