"""quartet.write() writes as the tool does: through a link to the file it
leads to, the link kept; into a descriptor, a pipe or a device directly,
never replacing it. Links to system files are made in the scratch directory,
so that a fault replaces a link there, never the system's /dev."""

import os
import stat
import subprocess
import sys

import numpy as np
import pytest

import quartet
from conftest import pcm16

SAMPLES = pcm16(20000, 2)
EXPECTED = quartet.decode(quartet.encode(SAMPLES, 44100))[0]


def decoded(data):
    return quartet.decode(data)[0]


def is_link_to(path, to):
    return os.path.islink(path) and os.readlink(path) == to


@pytest.mark.parametrize("links, target", [
    ([("link.qrt", "old.qrt")], "old.qrt"),
    ([("sub/up.qrt", "../old.qrt")], "old.qrt"),  # relative to the link's directory
    ([("chain.qrt", "sub/up.qrt"), ("sub/up.qrt", "../old.qrt")], "old.qrt"),  # a link to a link
    ([("inner/up.qrt", "../deep.qrt")], "sub/deep.qrt"),  # ".." after the directory's link
    ([("abs.qrt", None)], "old.qrt"),  # absolute
    ([("new.qrt", "made.qrt")], "made.qrt"),  # to nothing yet: made there
])
def test_a_link_is_written_through_and_kept(tmp_path, links, target):
    os.makedirs(tmp_path / "sub" / "inner")
    os.symlink("sub/inner", tmp_path / "inner")
    links = [(link, to or str(tmp_path / target)) for link, to in links]
    for link, to in links:
        os.symlink(to, tmp_path / link)
    if target != "made.qrt":
        (tmp_path / target).write_bytes(b"an older file")
    quartet.write(tmp_path / links[0][0], SAMPLES, 44100)
    for link, to in links:
        assert is_link_to(tmp_path / link, to)
    assert np.array_equal(quartet.read(tmp_path / target)[0], EXPECTED)
    for directory in (tmp_path, tmp_path / "sub"):
        assert not [name for name in os.listdir(directory) if name.startswith(".")]  # no temporary left


def write_in_a_child(name, stdout, printed=""):
    """quartet.write(name, SAMPLES, rate) in another interpreter, its standard output
    given, after print(printed)."""
    code = ("import sys, numpy, quartet; "
            "print(sys.argv[2], end=''); "
            "quartet.write(sys.argv[1], numpy.frombuffer(sys.stdin.buffer.read(), numpy.int16).reshape(-1, 2), 44100)")
    buffered = {key: value for key, value in os.environ.items() if key != "PYTHONUNBUFFERED"}
    subprocess.run([sys.executable, "-c", code, name, printed], input=SAMPLES.tobytes(), stdout=stdout,
                   env=buffered, check=True)


@pytest.mark.parametrize("name", ["stdout.qrt", "/dev/fd/1", "/proc/self/fd/1"])
def test_a_descriptor_is_written_directly(tmp_path, name):
    os.symlink("/dev/stdout", tmp_path / "stdout.qrt")
    path = str(tmp_path / name) if not name.startswith("/") else name
    with open(tmp_path / "out.qrt", "wb") as out:
        write_in_a_child(path, out)
    assert (tmp_path / "out.qrt").read_bytes() == quartet.encode(SAMPLES, 44100)
    # Where the descriptor stands, after what was printed.
    with open(tmp_path / "log", "ab") as log:
        log.write(b"before\n")
        log.flush()
        write_in_a_child(path, log, "printed\n")
    log = (tmp_path / "log").read_bytes()
    assert log.startswith(b"before\nprinted\n")
    assert np.array_equal(decoded(log[len(b"before\nprinted\n"):])[:len(EXPECTED)], EXPECTED)
    assert is_link_to(tmp_path / "stdout.qrt", "/dev/stdout")
    assert sorted(os.listdir(tmp_path)) == ["log", "out.qrt", "stdout.qrt"]


def test_a_descriptor_of_this_process_is_written_directly():
    read_end, write_end = os.pipe()
    try:
        quartet.write(f"/proc/self/fd/{write_end}", SAMPLES, 44100)
        os.close(write_end)
        write_end = None
        with os.fdopen(read_end, "rb") as pipe:
            assert np.array_equal(decoded(pipe.read())[:len(EXPECTED)], EXPECTED)
    finally:
        if write_end is not None:
            os.close(write_end)


@pytest.mark.parametrize("name", ["fifo.qrt", "to-fifo.qrt"])
def test_a_pipe_is_written_directly(tmp_path, name):
    os.mkfifo(tmp_path / "fifo.qrt")
    os.symlink("fifo.qrt", tmp_path / "to-fifo.qrt")
    # Open first, so that the writer finds a reader; the file fits in the pipe.
    reader = os.open(tmp_path / "fifo.qrt", os.O_RDONLY | os.O_NONBLOCK)
    try:
        quartet.write(tmp_path / name, SAMPLES, 44100)
        data = os.read(reader, 1 << 20)
    finally:
        os.close(reader)
    assert np.array_equal(decoded(data)[:len(EXPECTED)], EXPECTED)
    assert stat.S_ISFIFO(os.lstat(tmp_path / "fifo.qrt").st_mode)
    assert is_link_to(tmp_path / "to-fifo.qrt", "fifo.qrt")


def test_a_device_is_written_directly(tmp_path):
    os.symlink("/dev/null", tmp_path / "null.qrt")
    quartet.write(tmp_path / "null.qrt", SAMPLES, 44100)
    assert is_link_to(tmp_path / "null.qrt", "/dev/null")
    assert stat.S_ISCHR(os.stat("/dev/null").st_mode)
    if not os.path.exists("/dev/full"):
        return
    os.symlink("/dev/full", tmp_path / "full.qrt")
    with pytest.raises(quartet.Error, match=f"^{tmp_path}/full.qrt: write failed: No space left on device$"):
        quartet.write(tmp_path / "full.qrt", SAMPLES, 44100)
    assert is_link_to(tmp_path / "full.qrt", "/dev/full")
    assert stat.S_ISCHR(os.stat("/dev/full").st_mode)
    assert sorted(os.listdir(tmp_path)) == ["full.qrt", "null.qrt"]
