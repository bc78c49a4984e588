"""Files that appear whole or not at all."""

import glob
import os
import secrets
import socket
import time

# A writer adds to its temporary file every block, about every second; one
# untouched this long whose writer cannot be asked (on another machine, or
# named before names said who wrote them) is taken for abandoned.
STALE_PART_SECONDS = 3600


def temporary_name(path) -> str:
    """A hidden name beside `path`, unique to this attempt, saying which
    process on which machine writes it."""
    directory, base = os.path.split(os.fspath(path))
    owner = f"{socket.gethostname()}.{os.getpid()}"
    return os.path.join(directory, f".{base}.{owner}.{secrets.token_hex(6)}.part")


def _writer_is_gone(part: str, base: str) -> bool:
    middle = os.path.basename(part)[len(base) + 2:-len(".part")]
    fields = middle.rsplit(".", 2)  # host names may have dots
    if len(fields) == 3 and fields[0] == socket.gethostname() and fields[1].isdigit():
        try:
            os.kill(int(fields[1]), 0)
        except ProcessLookupError:
            return True
        except PermissionError:  # alive, under another user
            return False
        return False
    try:
        return time.time() - os.stat(part).st_mtime > STALE_PART_SECONDS
    except FileNotFoundError:
        return False


def abandoned_parts(path):
    """The temporary files beside `path` of attempts whose writers are gone;
    those of live writers (another run on the same target) are not among them."""
    directory, base = os.path.split(os.fspath(path))
    parts = glob.glob(os.path.join(glob.escape(directory), f".{glob.escape(base)}.*.part"))
    return [part for part in parts if _writer_is_gone(part, base)]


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
