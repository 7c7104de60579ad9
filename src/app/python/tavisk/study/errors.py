"""The error a study raises for a mistake in its description or its setting."""


class StudyError(Exception):
    """A study that cannot start or go on: the message names the file, key or
    address at fault.  `status` is the exit status `tavisk study` ends with."""

    def __init__(self, message: str, status: int = 2):
        super().__init__(message)
        self.message = message
        self.status = status
