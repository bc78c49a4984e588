"""Frame-by-frame coding against whole-file results: the same bytes, the same samples."""

import os

import numpy as np
import pytest

import quartet
from conftest import checksum_chunk_bytes, pcm16

PIECES = [1, 1000, 1024, 5000, 3, 2048]  # sample frames per call, then the rest


def pieces(samples, sizes=PIECES):
    start = 0
    for size in sizes:
        yield samples[start:start + size]
        start += size
    yield samples[start:]


@pytest.mark.parametrize("channels, bitrate, stereo", [(2, 132, "auto"), (2, 47, "joint"), (1, 264, "auto")])
def test_encoder_frames_are_those_of_the_whole_file(channels, bitrate, stereo):
    source = pcm16(15000, channels)
    encoder = quartet.Encoder(channels, bitrate, stereo, sample_rate=44100)
    frames = b"".join(encoder.encode(piece) for piece in pieces(source)) + encoder.flush()
    whole = quartet.encode(source, 44100, bitrate=bitrate, stereo=stereo)
    assert len(frames) % encoder.frame_bytes == 0
    assert whole[88:88 + len(frames)] == frames
    assert len(whole) == 88 + len(frames) + checksum_chunk_bytes(len(frames) // encoder.frame_bytes)
    assert encoder.samples == len(source)
    assert encoder.stereo == quartet.decode(whole)[1].stereo


@pytest.mark.parametrize("rate", [32000, 1000])
def test_encoder_at_another_rate_resamples_as_the_writer(tmp_path, rate):
    source = pcm16(15000, 2)
    encoder = quartet.Encoder(2, 94, sample_rate=rate)
    frames = b"".join(encoder.encode(piece) for piece in pieces(source)) + encoder.flush()
    path = tmp_path / "a.qrt"
    with open(path, "wb") as file, quartet.Writer(file.fileno(), 2, 94, sample_rate=rate) as writer:
        writer.write(source)
    written = path.read_bytes()
    start = quartet.info(path).data_offset
    assert frames and written[start:start + len(frames)] == frames
    assert len(frames) % encoder.frame_bytes == 0
    assert encoder.samples == writer.samples == round(len(source) * 44100 / rate)


def test_encoder_returns_each_frame_as_it_completes():
    encoder = quartet.Encoder(2, 132, sample_rate=44100)
    assert encoder.encode(pcm16(1023, 2)) == b""
    assert len(encoder.encode(pcm16(1, 2))) == encoder.frame_bytes
    assert len(encoder.encode(pcm16(3 * 1024, 2))) == 3 * encoder.frame_bytes


@pytest.mark.parametrize("length, rate", [(None, 44100), (15000, 44100), (15000, 32000), (None, 32000)])
def test_writer_in_pieces_writes_the_whole_file(tmp_path, length, rate):
    source = pcm16(15000, 2)
    path = tmp_path / "a.qrt"
    with open(path, "wb") as file, quartet.Writer(file.fileno(), 2, 94, length=length, sample_rate=rate) as writer:
        for piece in pieces(source):
            writer.write(piece)
    written, whole = path.read_bytes(), quartet.encode(source, rate, bitrate=94)
    if length is not None:
        assert written == whole
    else:  # the header keeps room for sizes it could not know in advance; the rest is the same
        encoded, info = quartet.decode(written)
        assert written.endswith(whole[88:]) and info.length == quartet.decode(whole)[1].length
        assert np.array_equal(encoded, quartet.decode(whole)[0])


def test_writer_on_a_pipe_writes_a_stream(tmp_path, stereo):
    read_end, write_end = os.pipe()
    with quartet.Writer(write_end, 2, 132, sample_rate=44100) as writer:
        writer.write(stereo)
    os.close(write_end)
    with os.fdopen(read_end, "rb") as pipe:
        data = pipe.read()
    assert data[4:8] == b"\xff\xff\xff\xff"  # no size: frames until the end of the stream
    streamed, info = quartet.decode(data)
    (tmp_path / "a.qrt").write_bytes(data)
    described = quartet.info(tmp_path / "a.qrt")
    assert described.samples == described.frames * 1024 - quartet.DELAY >= len(stereo)
    assert info.length is None and info.samples == described.samples  # what the frames hold
    assert np.array_equal(streamed[:len(stereo)], quartet.decode(quartet.encode(stereo, 44100))[0])


@pytest.mark.parametrize("sizes", [[1] * 500, [7, 383, 384, 385], [100000]])
def test_decoder_in_pieces_gives_the_whole_file_samples(stereo, sizes):
    data = quartet.encode(stereo, 44100)
    whole, info = quartet.decode(data)
    decoder = info.decoder()
    frames = data[88:]
    parts = [decoder.decode(piece) for piece in pieces(frames, sizes)] + [decoder.finish()]
    assert all(part.dtype == np.int16 and part.shape[1] == 2 for part in parts)
    assert np.concatenate(parts).tobytes() == whole.tobytes()
    assert decoder.damaged_frames == 0 and not decoder.truncated and decoder.damage == ""


def test_decoder_conceals_lost_frames(stereo):
    encoder = quartet.Encoder(2, 132, sample_rate=44100)
    frames = encoder.encode(stereo) + encoder.flush()
    size = encoder.frame_bytes
    decoder = quartet.Decoder(2, 132, encoder.stereo, delay=0)
    first = decoder.decode(frames[:4 * size])
    lost = decoder.conceal()
    after = decoder.decode(frames[5 * size:6 * size])
    assert (len(first), len(lost), len(after)) == (4096, 1024, 1024)
    assert decoder.damaged_frames == 0  # a lost frame is not a damaged one


def test_decoder_stops_at_the_length(stereo):
    data = quartet.encode(stereo, 44100)
    decoder = quartet.Decoder(2, 132, quartet.decode(data)[1].stereo, length=5000)
    assert len(decoder.decode(data[88:])) == 5000
    assert len(decoder.finish()) == 0 and not decoder.truncated


def test_decoder_ending_inside_a_frame_is_truncated(stereo):
    data = quartet.encode(stereo, 44100)
    decoder = quartet.decode(data)[1].decoder()
    frames = -(-(len(stereo) + quartet.DELAY) // quartet.FRAME_SAMPLES)
    frames_end = len(data) - checksum_chunk_bytes(frames)
    decoder.decode(data[88:frames_end - 10])
    assert decoder.finish().shape[1] == 2
    assert decoder.truncated and decoder.damaged_frames == 1
    assert decoder.damage == "1 damaged frame concealed; the stream ends early"
