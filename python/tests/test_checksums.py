"""The checksums of the frames: kept by every writer, checked by decode(),
and files without them read as before."""

import os
import subprocess
import threading
import warnings

import numpy as np
import pytest
import soundfile

import quartet
from conftest import checksum_chunk_bytes, pcm16

OLD_FILE = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "data", "coded", "before_checksums.qrt")


def frames_of(info):
    return -(-(info.length + quartet.DELAY) // quartet.FRAME_SAMPLES)


def without_checksums(data, frames):
    """The file as written before the checksums: without the chunk, its size told."""
    data = bytearray(data[:len(data) - checksum_chunk_bytes(frames)])
    data[4:8] = (len(data) - 8).to_bytes(4, "little")
    return bytes(data)


def decode_quietly(data):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        return quartet.decode(data)


def test_damage_the_decoder_takes_is_found():
    data = bytearray(quartet.encode(pcm16(5 * 44100, 2), 44100))
    middle = 88 + 109 * 384 + 100  # within frame 109, of the group of frames 86-128
    data[middle:middle + 10] = b"0123456789"
    with pytest.warns(quartet.DamageWarning, match=r"^stream: 1 group of frames fails its checksum \(frames 86-128\)$"):
        decoded, info = quartet.decode(bytes(data))
    assert (info.checksums, info.checksum_failures, info.damaged_frames) == ("present", 1, 0)
    assert len(decoded) == 5 * 44100


def test_concealed_frames_are_not_reported_twice():
    data = bytearray(quartet.encode(pcm16(5 * 44100, 2), 44100))
    frame_bytes = 384
    data[88 + 3 * frame_bytes:88 + 4 * frame_bytes] = b"\xff" * frame_bytes
    with pytest.warns(quartet.DamageWarning, match=r"^stream: 1 damaged frame concealed$"):
        info = quartet.decode(bytes(data))[1]
    assert info.checksum_failures == 0


def test_file_without_them_decodes_alike(tmp_path):
    data = quartet.encode(pcm16(30000, 2), 44100)
    pcm, info = decode_quietly(data)
    assert info.checksums == "present"
    stripped, stripped_info = decode_quietly(without_checksums(data, frames_of(info)))
    assert np.array_equal(stripped, pcm) and stripped_info.checksums == "none"
    path = tmp_path / "old.qrt"
    path.write_bytes(without_checksums(data, frames_of(info)))
    assert quartet.info(path).checksums == "none" and quartet.info(path).frames == frames_of(info)


def test_old_file_reads_as_the_tool_reads_it(tmp_path):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        pcm, info = quartet.read(OLD_FILE)
    assert (info.checksums, info.length, info.tags) == ("none", 44100, {"title": "before checksums"})
    assert quartet.info(OLD_FILE).frames == 46
    tool = os.environ.get("QUARTET_TOOL")
    if not tool:
        pytest.skip("the tool was not built")
    subprocess.run([tool, "decode", "-q", OLD_FILE, "-o", str(tmp_path / "old.wav")], check=True)
    assert np.array_equal(soundfile.read(tmp_path / "old.wav", dtype="int16", always_2d=True)[0], pcm)


def written_to_a_pipe(length):
    """What a Writer puts on a pipe, read at the other end as it comes."""
    source = pcm16(20000, 2)
    read_end, write_end = os.pipe()
    got = []
    reader = threading.Thread(target=lambda: got.append(os.fdopen(read_end, "rb").read()))
    reader.start()
    with quartet.Writer(write_end, 2, 132, length=length, sample_rate=44100) as writer:
        writer.write(source)
    os.close(write_end)
    reader.join()
    return got[0], quartet.encode(source, 44100)


def test_a_pipe_with_the_length_gets_them():
    piped, whole = written_to_a_pipe(20000)
    assert piped == whole
    data = bytearray(piped)
    data[1000:1010] = b"0123456789"
    with pytest.warns(quartet.DamageWarning, match="1 group of frames fails its checksum"):
        quartet.decode(bytes(data))


def test_a_pipe_without_the_length_has_none():
    piped, whole = written_to_a_pipe(None)
    frames = -(-(20000 + quartet.DELAY) // quartet.FRAME_SAMPLES)
    assert piped[88:] == whole[88:88 + frames * 384]
    assert decode_quietly(piped)[1].checksums == "none"
