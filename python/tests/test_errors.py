"""Refusals, raised as Python exceptions with the tool's texts."""

import os
import struct

import numpy as np
import pytest

import quartet
from conftest import pcm16

RATES = ", ".join(map(str, quartet.BITRATES))
SAMPLES = pcm16(3000, 2)


@pytest.mark.parametrize("call, error, text", [
    (lambda: quartet.encode(SAMPLES, 44100, bitrate=128), ValueError,
     f"invalid bit rate '128' (the nearest valid rate is 132); valid rates in kbit/s: {RATES}"),
    (lambda: quartet.encode(SAMPLES, 44100, bitrate=-5), ValueError, f"invalid bit rate '-5'; valid rates in kbit/s: {RATES}"),
    (lambda: quartet.encode(SAMPLES, 44100, stereo="wide"), ValueError,
     "invalid stereo mode 'wide'; choose auto, joint or separate"),
    (lambda: quartet.encode(SAMPLES, 44100, encoder="fast"), ValueError,
     "invalid encoder 'fast'; choose perceptual or reference"),
    (lambda: quartet.encode(SAMPLES, sample_rate=0), ValueError, "invalid sample rate 0 Hz"),
    (lambda: quartet.Writer(1, sample_rate=-8000), ValueError, "invalid sample rate -8000 Hz"),
    # the tool's floor: below it a rate is a damaged header, and 1 Hz would make 44100 times the samples
    (lambda: quartet.encode(np.zeros((2000, 2), np.int16), sample_rate=1), ValueError,
     "sample rate 1 Hz is too low (at least 1000 Hz)"),
    (lambda: quartet.Writer(1, sample_rate=999), ValueError, "sample rate 999 Hz is too low (at least 1000 Hz)"),
    (lambda: quartet.Encoder(2, sample_rate=999), ValueError, "sample rate 999 Hz is too low (at least 1000 Hz)"),
    # and its ceiling, far above any rate in use
    (lambda: quartet.Encoder(2, sample_rate=4_000_001), ValueError,
     "sample rate 4000001 Hz is too high (at most 4000000 Hz)"),
    # samples come with their rate, as soundfile.write wants it: no 44100 Hz assumed
    (lambda: quartet.encode(SAMPLES), TypeError, "sample_rate"),
    (lambda: quartet.encode(SAMPLES, bitrate=132), TypeError, "sample_rate"),
    (lambda: quartet.write("/nonexistent-dir/a.qrt", SAMPLES), TypeError, "sample_rate"),
    (lambda: quartet.Writer(1, 2, 132), TypeError, "sample_rate"),
    (lambda: quartet.Encoder(2, 132), TypeError, "sample_rate: int"),
    (lambda: quartet.encode(np.zeros((10, 3), np.int16), 44100), ValueError, "3 channels are not supported (only 1 or 2)"),
    (lambda: quartet.encode(np.zeros((10, 0), np.int16), 44100), ValueError, "0 channels are not supported (only 1 or 2)"),
    (lambda: quartet.encode(np.zeros((2, 2, 2), np.int16), 44100), ValueError,
     "samples must have the shape (n,) or (n, channels)"),
    (lambda: quartet.encode(np.zeros((10, 2), np.int64), 44100), TypeError,
     "samples must be int16, int32 or floating point, not int64"),
    (lambda: quartet.encode(np.zeros((10, 2), np.uint16), 44100), TypeError,
     "samples must be int16, int32 or floating point, not uint16"),
    (lambda: quartet.Encoder(3, sample_rate=44100), ValueError, "3 channels are not supported (only 1 or 2)"),
    (lambda: quartet.Encoder(2, sample_rate=44100).encode(np.zeros((10, 1), np.int16)), ValueError,
     "samples have 1 channels; this stream has 2"),
    (lambda: quartet.Decoder(2, 132, "auto"), ValueError, "invalid stereo mode 'auto'; choose joint or separate"),
    (lambda: quartet.Decoder(2, 100, "joint"), ValueError, "invalid bit rate '100'"),
    (lambda: quartet.Decoder(2, 132, "joint", length=-1), ValueError, "invalid length -1"),
    (lambda: quartet.Decoder(2, 132, "joint", length=1 << 64), ValueError, f"invalid length {1 << 64}"),
    (lambda: quartet.Decoder(2, 132, "joint", length=1.5), TypeError, "the length must be an integer or None"),
    (lambda: quartet.Writer(1, length=-1, sample_rate=44100), ValueError, "invalid length -1"),
    (lambda: quartet.encode(SAMPLES, 44100, tags={"a b": "c"}), ValueError, "invalid tag 'a b=c'; give NAME=VALUE"),
    (lambda: quartet.encode(SAMPLES, 44100, tags={"": "c"}), ValueError, "invalid tag '=c'; give NAME=VALUE"),
    (lambda: quartet.encode(SAMPLES, 44100, tags={"a=b": "c"}), ValueError, "invalid tag 'a=b=c'; give NAME=VALUE"),
    (lambda: quartet.encode(SAMPLES, 44100, tags={"big": "x" * (1 << 20)}), ValueError, "the tags pass 1 MiB"),
    # text only: str() of another value would be kept as something else than was meant
    (lambda: quartet.encode(SAMPLES, 44100, tags={"track": 3}), TypeError, "tag values must be strings, not int (tag 'track')"),
    (lambda: quartet.encode(SAMPLES, 44100, tags={"title": b"Song"}), TypeError, "tag values must be strings, not bytes"),
    (lambda: quartet.Writer(1, tags={"title": None}, sample_rate=44100), TypeError,
     "tag values must be strings, not NoneType"),
    (lambda: quartet.encode(SAMPLES, 44100, tags={3: "x"}), TypeError, "tag names must be strings, not int"),
    # NaN or infinity has no sample value; where the first one is
    (lambda: quartet.encode(np.array([0.0, 0.5, np.nan], np.float32), 44100), ValueError,
     "samples must be finite: nan at sample frame 2"),
    (lambda: quartet.encode(np.array([[0.0, 0.0], [0.1, -np.inf]]), 44100), ValueError,
     "samples must be finite: -inf at sample frame 1, channel 2"),
    (lambda: quartet.Encoder(1, sample_rate=48000).encode(np.full(10, np.inf, np.float16)), ValueError,
     "samples must be finite: inf at sample frame 0"),
    (lambda: quartet.Writer(os.devnull, 1, sample_rate=44100).write([0.0, np.nan]),
     ValueError, "samples must be finite: nan at sample frame 1"),
    # channels first, as some libraries keep them
    (lambda: quartet.encode(np.zeros((2, 5000), np.int16), 44100), ValueError,
     "samples of shape (2, 5000) would be 5000 channels; give them as (n, channels), e.g. pcm.T"),
    (lambda: quartet.write(os.devnull, np.zeros((1, 300), np.float32), 44100), ValueError,
     "samples of shape (1, 300) would be 300 channels; give them as (n, channels), e.g. pcm.T"),
    (lambda: quartet.Encoder(2, sample_rate=44100).encode(np.zeros((2, 3), np.int16)), ValueError,
     "samples of shape (2, 3) would be 3 channels"),
    (lambda: quartet.write("/nonexistent-dir/a.qrt", SAMPLES, 44100), FileNotFoundError, "No such file or directory"),
    (lambda: quartet.read("/nonexistent-file.qrt"), FileNotFoundError, "No such file or directory"),
])
def test_refusals(call, error, text):
    with pytest.raises(error) as raised:
        call()
    assert text in str(raised.value)


def fmt_chunk(version=1, channels=2, frame_bytes=384, mode=2, delay=2189):
    body = struct.pack("<HHIIHHHHI", 0xFFFE, channels, 44100, 0, frame_bytes, 0, 30, 1024, 3)
    guid = bytes.fromhex("5B952D75307A1C48B2358674DA607718")
    return b"fmt " + struct.pack("<I", 48) + body + guid + struct.pack("<HHI", version, mode, delay)


def riff(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


@pytest.mark.parametrize("data, text", [
    (b"", "not a quartet file"),
    (b"RIFF\x04\x00\x00\x00WAVE", "not a quartet file"),
    (riff(b"data\x00\x00\x00\x00"), "not a quartet file"),
    (riff(fmt_chunk(version=2), b"data\x00\x00\x00\x00"), "quartet file version 2 is not supported"),
    (riff(fmt_chunk(channels=3), b"data\x00\x00\x00\x00"), "damaged quartet header (impossible parameters)"),
    (riff(fmt_chunk(frame_bytes=100), b"data\x00\x00\x00\x00"), "damaged quartet header (impossible parameters)"),
    (riff(fmt_chunk()), "damaged quartet file (no data chunk)"),
])
def test_streams_that_are_not_coded_files(tmp_path, data, text):
    path = tmp_path / "a.qrt"
    path.write_bytes(data)
    for call, argument, prefix in ((quartet.decode, data, ""), (quartet.info, path, f"{path}: ")):
        with pytest.raises(quartet.Error) as raised:
            call(argument)
        assert str(raised.value) == prefix + text


def test_file_errors_name_the_file(tmp_path):
    path = tmp_path / "plain.qrt"
    path.write_bytes(b"not audio at all")
    for call in (quartet.read, quartet.info):
        with pytest.raises(quartet.Error, match=f"^{path}: not a quartet file$"):
            call(path)


def test_used_up_streams_refuse_more():
    encoder = quartet.Encoder(2, sample_rate=44100)
    encoder.flush()
    with pytest.raises(quartet.Error, match="the encoder was flushed; start a new one"):
        encoder.encode(SAMPLES)
    with open(os.devnull, "wb") as sink:
        writer = quartet.Writer(sink.fileno(), sample_rate=44100)
        writer.close()
        writer.close()  # once closed, closing again does nothing
        with pytest.raises(quartet.Error, match="the file is closed"):
            writer.write(SAMPLES)


def test_write_failures_give_their_cause():
    if not os.path.exists("/dev/full"):
        pytest.skip("no /dev/full")
    with open("/dev/full", "wb") as full:
        writer = quartet.Writer(full.fileno(), sample_rate=44100)
        writer.write(SAMPLES)
        with pytest.raises(quartet.Error, match="^write failed: No space left on device$"):
            writer.close()
    with open(os.devnull, "rb") as read_only, pytest.raises(quartet.Error, match="^cannot create: "):
        quartet.Writer(read_only.fileno(), sample_rate=44100)


def test_refused_samples_leave_no_file(tmp_path):
    for samples in (np.zeros((2, 5000), np.int16), np.array([[0.0, np.nan]] * 10)):
        with pytest.raises(ValueError):
            quartet.write(tmp_path / "a.qrt", samples, 44100)
    assert os.listdir(tmp_path) == []


def test_a_failed_write_leaves_no_file(tmp_path):
    (tmp_path / "taken").mkdir()
    with pytest.raises(IsADirectoryError):
        quartet.write(tmp_path / "taken", SAMPLES, 44100)
    os.rmdir(tmp_path / "taken")
    with pytest.raises(ValueError):
        quartet.write(tmp_path / "a.qrt", np.zeros((10, 2), np.int16), 44100, bitrate=1)
    with pytest.raises(TypeError):
        quartet.write(tmp_path / "a.qrt", np.zeros((10, 2), np.uint8), 44100)
    assert os.listdir(tmp_path) == []


def test_a_damaged_length_decodes_the_frames_present():
    """A header claiming far more samples than any memory holds: the frames there, ending early."""
    data = quartet.encode(SAMPLES, 44100)
    body = bytearray(data[12:])
    body[64:68] = b"\xff\xff\xff\xff"  # the fact chunk defers to the ds64 chunk
    body[72:76] = b"\xff\xff\xff\xff"  # frames until the end of the stream
    ds64 = b"ds64" + struct.pack("<IQQQ", 24, (1 << 64) - 1, (1 << 64) - 1, 1 << 62)
    damaged = b"RF64\xff\xff\xff\xffWAVE" + ds64 + bytes(body)
    expected, _ = quartet.decode(data)
    with pytest.warns(quartet.DamageWarning, match="the stream ends early"):
        decoded, info = quartet.decode(damaged)
    assert info.length == 1 << 62 and info.truncated
    assert np.array_equal(decoded[:len(expected)], expected)
