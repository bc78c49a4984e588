"""Files that appear whole or not at all."""

import errno
import glob
import os
import secrets
import socket
import stat
import sys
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
    return _produce(_atomic_output(path, path), produce)


# Links followed at most, as the kernel does.
_MAX_LINKS = 40


def _proc_device():
    """The device of /proc, or None where it is not mounted."""
    try:
        return os.stat("/proc/self/fd").st_dev
    except OSError:
        return None


def _follow_links(path):
    """Where the links `path` ends in lead: (path, descriptor link). A link
    that /proc makes (/dev/stdout leads to /proc/self/fd/1) stands for an open
    descriptor and is not followed."""
    proc = _proc_device()
    for _ in range(_MAX_LINKS):
        try:
            if not stat.S_ISLNK(os.lstat(path).st_mode):
                return path, False
        except OSError:
            return path, False  # not there yet, or the open says why
        directory = os.path.dirname(path) or "."
        try:
            if proc is not None and os.stat(directory).st_dev == proc:
                return path, True
            to = os.readlink(path)
        except OSError:
            return path, False
        # Relative to the link's directory; the kernel takes ".." after links, so no folding.
        path = os.path.join(directory, to)
    raise OSError(errno.ELOOP, os.strerror(errno.ELOOP), os.fspath(path))


def _own_descriptor(link):
    """The number of this process's descriptor a /proc link names, or None."""
    name = os.path.basename(link)
    try:
        own = os.path.samefile(os.path.dirname(link) or ".", "/proc/self/fd")
    except OSError:
        return None
    return int(name) if own and name.isdigit() else None


class Output:
    """An output open for writing at `fd`: commit() puts it in place, abandon()
    leaves nothing of it where a file would have appeared. OSErrors name the
    path the caller gave, never a temporary one."""

    def __init__(self, path, fd, temp=None, target=None, owned=True):
        self.path = path
        self.fd = fd
        self._temp = temp  # the hidden file that becomes `target` on commit
        self._target = target
        self._owned = owned  # closed here; a descriptor of the caller's is not

    def commit(self):
        try:
            if self._temp is not None:
                try:
                    os.fsync(self.fd)  # the data is on disk before the name says it is complete
                finally:
                    self._close()
                os.replace(self._temp, self._target)
                self._temp = None
            else:
                self._close()
        except OSError as error:
            self.abandon()
            raise named_error(error, self.path) from None

    def abandon(self):
        self._close()
        if self._temp is not None:
            try:
                os.unlink(self._temp)
            except FileNotFoundError:
                pass
            self._temp = None

    def _close(self):
        fd, self.fd = self.fd, None
        if fd is not None and self._owned:
            os.close(fd)


def named_error(error, path):
    """`error` with the caller's path as its file name."""
    if error.errno is None:
        return error
    return OSError(error.errno, error.strerror, os.fsdecode(path))


def open_output(path) -> Output:
    """The output `path` names, opened as the tool opens one: the file its links
    lead to appears whole on commit() or not at all (the links stay); a
    descriptor (/dev/stdout), a pipe or a device is written directly, never
    replaced."""
    try:
        return _open_output(path)
    except OSError as error:
        raise named_error(error, path) from None


def _open_output(path) -> Output:
    target, descriptor_link = _follow_links(os.fspath(path))
    if descriptor_link:
        own = _own_descriptor(target)
        if own is not None:
            _flush_streams_on(own)
            return Output(path, own, owned=False)  # at its offset, with its flags, as the caller left it
        # Another process's descriptor, opened as a shell's redirection opens it.
        return Output(path, os.open(target, os.O_WRONLY | os.O_CLOEXEC | os.O_TRUNC))
    try:
        info = os.stat(target)
    except FileNotFoundError:
        info = None
    if info is not None and not stat.S_ISREG(info.st_mode) and not stat.S_ISDIR(info.st_mode):
        return Output(path, os.open(target, os.O_WRONLY | os.O_CLOEXEC))
    return _atomic_output(path, target)


def _atomic_output(path, target) -> Output:
    """A temporary file beside `target` that becomes it on commit()."""
    temp = temporary_name(target)
    return Output(path, os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o666), temp, target)


def _produce(output, produce):
    try:
        result = produce(output.fd)
    except BaseException:
        output.abandon()
        raise
    output.commit()
    return result


def _flush_streams_on(fd):
    """What print() still holds for the descriptor goes before the file."""
    for stream in (sys.stdout, sys.stderr):
        try:
            if stream is not None and stream.fileno() == fd:
                stream.flush()
        except (OSError, ValueError):  # no descriptor of its own (captured, closed)
            pass
