"""Files that appear whole or not at all."""

import os
import secrets


def temporary_name(path) -> str:
    """A hidden name beside `path`, unique to this attempt."""
    directory, base = os.path.split(os.fspath(path))
    return os.path.join(directory, f".{base}.{secrets.token_hex(6)}.part")


def write_atomically(path, produce):
    """Calls produce(fd) on a temporary file beside `path`, then moves it into
    place; returns what produce returned."""
    temp = temporary_name(path)
    fd = os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o666)
    try:
        result = produce(fd)
        os.fsync(fd)  # the data is on disk before the name says it is complete
    except BaseException:
        os.close(fd)
        os.unlink(temp)
        raise
    os.close(fd)
    try:
        os.replace(temp, path)
    except BaseException:
        os.unlink(temp)
        raise
    return result
