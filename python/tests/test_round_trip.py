"""Arrays through encode and decode, files through write, read and info."""

import io
import os
import subprocess

import numpy as np
import pytest
import soundfile

import quartet
from conftest import checksum_chunk_bytes, pcm16, tone


def frames_for(length):
    return -(-(length + quartet.DELAY) // quartet.FRAME_SAMPLES)


def best_lag(source, decoded, reach=64):
    """The shift that lines the decoded signal up best with the source."""
    a = source[:, 0].astype(np.float64)
    b = decoded[:, 0].astype(np.float64)
    middle = slice(reach, len(a) - reach)
    scores = {lag: np.dot(a[middle], b[reach + lag:len(a) - reach + lag]) for lag in range(-reach, reach + 1)}
    return max(scores, key=scores.get)


@pytest.mark.parametrize("channels, length, bitrate, stereo, encoder", [
    (2, 20000, 132, "auto", "perceptual"),
    (2, 20000, 33, "joint", "reference"),
    (2, 20000, 352, "separate", "perceptual"),
    (1, 20000, 94, "auto", "reference"),
    (1, 20000, 132, "joint", "perceptual"),
])
def test_round_trip_keeps_length_alignment_and_dtype(channels, length, bitrate, stereo, encoder):
    source = pcm16(length, channels)
    data = quartet.encode(source, 44100, bitrate=bitrate, stereo=stereo, encoder=encoder)
    decoded, info = quartet.decode(data)
    assert decoded.dtype == np.int16
    assert decoded.shape == (length, channels)
    assert best_lag(source, decoded) == 0
    assert (info.channels, info.bitrate, info.length, info.delay) == (channels, bitrate, length, quartet.DELAY)
    assert info.stereo in ("joint", "separate")
    if stereo != "auto":
        assert info.stereo == stereo


@pytest.mark.parametrize("length", [0, 1, 1023, 1024, 1025, 2189, 4096 + 7])
def test_lengths_around_frame_edges(length):
    data = quartet.encode(pcm16(length, 2), 44100)
    decoded, info = quartet.decode(data)
    assert decoded.shape == (length, 2)
    assert info.damaged_frames == 0 and not info.truncated
    assert len(data) == 88 + frames_for(length) * info.frame_bytes + checksum_chunk_bytes(frames_for(length))


def test_sample_layouts_code_alike():
    """int16 (in either byte order) and float samples, (n,) and (n, 1) for one channel: the same file."""
    floats = tone(5000, 1)
    ints = np.clip(np.rint(floats[:, 0] * np.float32(32768)), -32768, 32767).astype(np.int16)
    reference = quartet.encode(ints, 44100)
    for samples in (ints[:, None], floats, floats[:, 0], floats.astype(np.float64), np.stack([ints, ints], 1)[:, 0],
                    ints.astype(">i2"), ints.astype(np.int32) << 16, (ints.astype(np.int32) << 16).astype(">i4")):
        assert quartet.encode(samples, 44100) == reference
    decoded, _ = quartet.decode(reference)
    assert decoded.shape == (5000, 1)


def test_full_scale_floats_clip():
    floats = np.array([[1.0, -1.0], [2.0, -2.0], [0.5, -0.5]], dtype=np.float32)
    ints = np.array([[32767, -32768], [32767, -32768], [16384, -16384]], dtype=np.int16)
    assert quartet.encode(floats, 44100) == quartet.encode(ints, 44100)
    with np.errstate(over="ignore"):  # finite, if past what float32 holds
        assert quartet.encode(np.array([[1e300, -1e300]] * 3), 44100) == quartet.encode(ints[[0, 0, 0]], 44100)


@pytest.mark.parametrize("rate, length", [(48000, 48000), (22050, 22051), (8000, 1), (1000, 30001)])
def test_other_rates_are_resampled(rate, length):
    source = tone(length, 2, hz=300.0)
    data = quartet.encode(source, sample_rate=rate)
    decoded, info = quartet.decode(data)
    expected = (2 * length * 44100 + rate) // (2 * rate)  # rounded to the nearest frame
    assert decoded.shape == (expected, 2) and info.length == expected and info.sample_rate == 44100


def test_write_read_and_info(tmp_path, stereo):
    path = tmp_path / "a.qrt"
    quartet.write(path, stereo, 44100, bitrate=66)
    assert os.listdir(tmp_path) == ["a.qrt"]  # no temporary file left behind
    data = path.read_bytes()
    assert data == quartet.encode(stereo, 44100, bitrate=66)
    decoded, info = quartet.read(path)
    assert np.array_equal(decoded, quartet.decode(data)[0])
    described = quartet.info(path)
    assert info == described  # decode() tells all that info() does
    assert (described.version, described.frames, described.truncated_last) == (1, frames_for(len(stereo)), False)
    assert (described.data_offset, described.length, described.stereo) == (88, len(stereo), info.stereo)
    assert described.duration == pytest.approx(len(stereo) / 44100)
    quartet.write(path, stereo[:100], 44100)  # replaces the file
    assert quartet.info(path).length == 100


@pytest.fixture
def tool():
    path = os.environ.get("QUARTET_TOOL")
    if not path:
        pytest.skip("the tool was not built")
    return path


SOURCE_16 = pcm16(20000, 2)
SOURCE_FLOAT = tone(20000, 2)


def int32_source():
    """A 32-bit tone with full scale and values next to the rounding points of
    16 bits, where a float on the way rounds otherwise than the exact value."""
    samples = np.round(tone(20000, 2, level=0.9).astype(np.float64) * 2 ** 31).astype(np.int64)
    edges = [2 ** 31 - 1, -2 ** 31, 2 ** 31 - 32768, (1 << 30) + 32769, -(1 << 30) - 32769, (1 << 24) + 32769,
             (1 << 30) + 32767, 32768, -32768, 98304, -98304]
    samples[100:100 + len(edges), 0] = edges
    samples[200:200 + len(edges), 1] = edges
    return np.clip(samples, -2 ** 31, 2 ** 31 - 1).astype(np.int32)


SOURCE_32 = int32_source()
SOURCE_24 = SOURCE_32 & ~0xFF  # what a 24-bit file holds, at full scale ±2^31


@pytest.mark.parametrize("samples, rate, subtype, options, arguments", [
    (SOURCE_16, 44100, "PCM_16", ["-b", "94"], dict(bitrate=94)),
    (SOURCE_16, 44100, "PCM_16", ["--encoder", "reference", "--stereo", "joint"],
     dict(encoder="reference", stereo="joint")),
    (SOURCE_FLOAT, 48000, "FLOAT", [], dict()),  # resampled alike
    (SOURCE_32, 44100, "PCM_32", [], dict()),  # reduced to 16 bits alike
    (SOURCE_24, 44100, "PCM_24", [], dict()),
    (SOURCE_32, 48000, "PCM_32", ["-b", "264"], dict(bitrate=264)),
    (SOURCE_16, 44100, "PCM_16", ["--tag", "genre=Jazz", "--tag", "comment=a=b"],
     dict(tags={"genre": "Jazz", "comment": "a=b"})),
])
def test_same_file_as_the_tool(tmp_path, tool, samples, rate, subtype, options, arguments):
    wav, out = tmp_path / "a.wav", tmp_path / "a.qrt"
    soundfile.write(wav, samples, rate, subtype=subtype)
    subprocess.run([tool, "encode", "-q", *options, str(wav), "-o", str(out)], check=True)
    assert out.read_bytes() == quartet.encode(samples, rate, **arguments)


@pytest.mark.parametrize("channels, bitrate", [(2, 352), (1, 132)])
def test_decodes_as_the_tool_precisely_or_with_the_reference(tmp_path, tool, channels, bitrate):
    """Precise by default as the tool decodes; reference=True as `decode --reference`."""
    path = tmp_path / "a.qrt"
    quartet.write(path, pcm16(20000, channels), 44100, bitrate=bitrate)
    data = path.read_bytes()
    decoded = {}
    for reference, options in [(False, []), (True, ["--reference"])]:
        wav = tmp_path / f"{reference}.wav"
        subprocess.run([tool, "decode", "-q", *options, str(path), "-o", str(wav)], check=True)
        expected = soundfile.read(wav, dtype="int16", always_2d=True)[0]
        decoded[reference], info = quartet.decode(data, reference=reference)
        assert np.array_equal(decoded[reference], expected)
        assert np.array_equal(quartet.read(path, reference=reference)[0], expected)
        decoder = info.decoder(reference=reference)
        assert decoder.reference == reference
        pieces = [decoder.decode(data[88:][i:i + 1000]) for i in range(0, len(data) - 88, 1000)]
        assert np.array_equal(np.concatenate(pieces + [decoder.finish()]), expected)
    # The precise decode is the generic float merge's, which the exports take
    # under the generic kernels: where they take another merge, the two differ.
    masked = subprocess.run([tool, "decode", "-q", "--reference", str(path), "-o", "-"],
                            env={**os.environ, "QUARTET_CPU_MASK": "generic"}, check=True,
                            capture_output=True).stdout
    generic = soundfile.read(io.BytesIO(masked), dtype="int16", always_2d=True)[0]
    assert np.array_equal(generic, decoded[False])
    assert np.array_equal(decoded[True], decoded[False]) == np.array_equal(decoded[True], generic)


def test_damage_is_concealed_with_a_warning(stereo):
    data = bytearray(quartet.encode(stereo, 44100))
    frame_bytes = quartet.decode(bytes(data))[1].frame_bytes
    start = 88 + 5 * frame_bytes
    data[start:start + frame_bytes] = bytes(frame_bytes)
    with pytest.warns(quartet.DamageWarning, match="1 damaged frame concealed"):
        decoded, info = quartet.decode(bytes(data))
    assert decoded.shape == stereo.shape and info.damaged_frames == 1


def test_a_short_stream_says_it_ends_early(tmp_path, stereo):
    data = quartet.encode(stereo, 44100)
    with pytest.warns(quartet.DamageWarning, match="the stream ends early"):
        decoded, info = quartet.decode(data[:len(data) // 2 + 5])
    assert info.truncated and info.damaged_frames == 1
    assert 0 < len(decoded) < len(stereo)
    (tmp_path / "a.qrt").write_bytes(data[:len(data) // 2 + 5])
    described = quartet.info(tmp_path / "a.qrt")
    assert (info.frames, info.truncated_last, info.data_offset) == (described.frames, True, 88)


def test_tag_values_of_other_encodings_do_not_cost_the_audio(tmp_path, stereo):
    """A value in Latin-1, as the tool keeps it from its command line: replaced characters."""
    data = quartet.encode(stereo, 44100, tags={"title": "Cafe"}).replace(b"title=Cafe", b"title=Caf\xe9")
    path = tmp_path / "a.qrt"
    path.write_bytes(data)
    decoded, info = quartet.read(path)
    assert np.array_equal(decoded, quartet.decode(quartet.encode(stereo, 44100))[0])
    assert info.tags == quartet.info(path).tags == {"title": "Caf\ufffd"}


def strided_views(data):
    """The same bytes behind a step, a reversed array and a memoryview with a step."""
    doubled = np.repeat(np.frombuffer(data, np.uint8), 2)
    return [doubled[::2], np.frombuffer(data, np.uint8)[::-1].copy()[::-1], memoryview(doubled.tobytes())[::2]]


@pytest.mark.parametrize("view", range(3))
def test_strided_buffers_are_read_in_their_order(stereo, view):
    data = quartet.encode(stereo, 44100)
    expected, info = quartet.decode(data)
    decoded, _ = quartet.decode(strided_views(data)[view])
    assert np.array_equal(decoded, expected)
    decoder = info.decoder()
    parts = [decoder.decode(strided_views(data[88:])[view]), decoder.finish()]
    assert np.array_equal(np.concatenate(parts), expected)


def test_tags_travel_with_the_stream(tmp_path, stereo):
    tags = {"Title": "Café del Mar", "artist": "Ünver", "tracknumber": "7", "x-empty": ""}
    kept = {"title": "Café del Mar", "artist": "Ünver", "tracknumber": "7", "x-empty": ""}
    data = quartet.encode(stereo, 44100, tags=tags)
    decoded, info = quartet.decode(data)
    assert info.tags == kept
    assert np.array_equal(decoded, quartet.decode(quartet.encode(stereo, 44100))[0])  # the audio is not touched
    path = tmp_path / "a.qrt"
    quartet.write(path, stereo, 44100, tags=tags)
    assert path.read_bytes() == data
    assert quartet.info(path).tags == kept and quartet.info(path).data_offset > 88
    assert quartet.decode(quartet.encode(stereo, 44100))[1].tags == {}
