"""quartet.Writer on a path, a descriptor or a binary file object: the same
file on each, and errors that name what the caller gave."""

import gc
import io
import os
import warnings

import numpy as np
import pytest

import quartet
from conftest import pcm16

SAMPLES = pcm16(20000, 2)
WHOLE = quartet.encode(SAMPLES, 44100)
EXPECTED = quartet.decode(WHOLE)[0]


def write_pieces(target, length=len(SAMPLES), **options):
    with quartet.Writer(target, 2, length=length, sample_rate=44100, **options) as writer:
        for start in range(0, len(SAMPLES), 7000):
            writer.write(SAMPLES[start:start + 7000])
    return writer


class WriteOnly:
    """A file object that can only be written to, as a socket's or a pipe's."""

    def __init__(self):
        self.parts = []

    def write(self, data):
        self.parts.append(data)  # and returns nothing, as many writers do


class Failing(io.BytesIO):
    def write(self, data):
        raise OSError(28, "the disk is gone")


class Odd(io.BytesIO):
    def write(self, data):
        return "all of it"


def test_a_path_gets_the_file_whole_only_when_closed(tmp_path):
    path = tmp_path / "a.qrt"
    writer = quartet.Writer(path, 2, length=len(SAMPLES), sample_rate=44100)
    writer.write(SAMPLES)
    assert not path.exists()
    writer.close()
    writer.close()  # closing again does nothing
    assert path.read_bytes() == WHOLE and writer.closed
    assert os.listdir(tmp_path) == ["a.qrt"]
    assert write_pieces(str(tmp_path / "b.qrt")).samples == len(SAMPLES)
    assert (tmp_path / "b.qrt").read_bytes() == WHOLE


def test_a_path_left_unfinished_leaves_nothing(tmp_path):
    (tmp_path / "old.qrt").write_bytes(b"kept")
    with pytest.raises(KeyboardInterrupt):
        with quartet.Writer(tmp_path / "old.qrt", 2, sample_rate=44100) as writer:
            writer.write(SAMPLES)
            raise KeyboardInterrupt
    writer = quartet.Writer(tmp_path / "new.qrt", 2, sample_rate=44100)
    writer.write(SAMPLES)
    del writer
    gc.collect()
    assert os.listdir(tmp_path) == ["old.qrt"] and (tmp_path / "old.qrt").read_bytes() == b"kept"


@pytest.mark.parametrize("length", [len(SAMPLES), None])
def test_a_file_object_is_written_at_its_position(tmp_path, length):
    buffer = io.BytesIO()
    buffer.write(b"prefix")
    write_pieces(buffer, length)
    with open(tmp_path / "a.qrt", "wb") as file:  # buffered: what it holds keeps its place
        file.write(b"prefix")
        write_pieces(file, length)
        assert file.tell() == len(buffer.getvalue())
        file.write(b"!")
    for data in (buffer.getvalue(), (tmp_path / "a.qrt").read_bytes()[:-1]):
        assert data.startswith(b"prefix")
        if length is not None:
            assert data[6:] == WHOLE
        decoded, info = quartet.decode(data[6:])
        assert info.length == len(SAMPLES)  # the header completed in place
        assert np.array_equal(decoded, EXPECTED)
    assert not buffer.closed


def test_a_file_object_that_cannot_seek_back_gets_a_stream(tmp_path):
    file = WriteOnly()
    write_pieces(file, None)
    data = b"".join(file.parts)
    assert data[4:8] == b"\xff\xff\xff\xff"  # no size: frames until the end of the stream
    with warnings.catch_warnings():
        warnings.simplefilter("error", quartet.DamageWarning)
        decoded, info = quartet.decode(data)
    assert np.array_equal(decoded[:len(EXPECTED)], EXPECTED) and info.length is None
    # Appended writes would land at the end instead of on the header.
    (tmp_path / "a.qrt").write_bytes(b"prefix")
    with open(tmp_path / "a.qrt", "ab") as appending:
        write_pieces(appending, None)
    assert (tmp_path / "a.qrt").read_bytes() == b"prefix" + data


def test_what_a_file_object_raises_comes_out():
    writer = quartet.Writer(Failing(), 2, sample_rate=44100)
    with pytest.raises(OSError, match="the disk is gone"):
        writer.write(pcm16(200000, 2))  # more than the stream buffers
    with pytest.raises(TypeError, match="^write\\(\\) returned str, not a number$"):
        write_pieces(Odd())
    with pytest.raises(TypeError, match="binary file"):
        quartet.Writer(io.StringIO(), 2, sample_rate=44100)
    with pytest.raises(TypeError, match="a path, a descriptor or a binary file object, not float"):
        quartet.Writer(1.5, 2, sample_rate=44100)


def test_errors_name_the_path_given_never_a_temporary_one(tmp_path):
    missing = tmp_path / "no-dir" / "a.qrt"
    for call in (lambda: quartet.Writer(missing, 2, sample_rate=44100),
                 lambda: quartet.write(missing, SAMPLES, 44100)):
        with pytest.raises(FileNotFoundError) as raised:
            call()
        assert raised.value.filename == str(missing) and raised.value.filename2 is None
    (tmp_path / "taken").mkdir()  # a directory is not replaced
    with pytest.raises(IsADirectoryError) as raised:
        quartet.write(tmp_path / "taken", SAMPLES, 44100)
    assert raised.value.filename == str(tmp_path / "taken") and ".part" not in str(raised.value)
    if os.path.exists("/dev/full"):
        os.symlink("/dev/full", tmp_path / "full.qrt")
        with pytest.raises(quartet.Error, match=f"^{tmp_path}/full.qrt: write failed: No space left on device$"):
            write_pieces(tmp_path / "full.qrt")
    assert not [name for name in os.listdir(tmp_path) if name.startswith(".")]  # no temporary left
