"""Threads coding separate streams at once, and the GIL given up while coding."""

import sys
import threading
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import quartet
from conftest import pcm16

STREAMS = [(pcm16(30000, 1 + i % 2, hz=200.0 * (i + 1), seed=i), (33, 132, 352, 94)[i % 4]) for i in range(8)]


def round_trip(stream):
    samples, bitrate = stream
    data = quartet.encode(samples, 44100, bitrate=bitrate)
    return data, quartet.decode(data)[0]


def test_threads_in_parallel_give_the_serial_results():
    serial = [round_trip(stream) for stream in STREAMS]
    with ThreadPoolExecutor(max_workers=len(STREAMS)) as pool:
        for _ in range(3):
            parallel = list(pool.map(round_trip, STREAMS))
            for (data, pcm), (expected_data, expected_pcm) in zip(parallel, serial):
                assert data == expected_data
                assert np.array_equal(pcm, expected_pcm)


def test_one_encoder_shared_by_threads_stays_whole():
    encoder = quartet.Encoder(2, 132, sample_rate=44100)
    block = pcm16(1024, 2)
    with ThreadPoolExecutor(max_workers=4) as pool:
        outputs = list(pool.map(lambda _: encoder.encode(block), range(40)))
    assert all(len(out) == encoder.frame_bytes for out in outputs)
    assert encoder.samples == 40 * 1024


@pytest.fixture
def no_forced_switching():
    """The GIL changes hands only when its holder gives it up."""
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    yield
    sys.setswitchinterval(interval)


@pytest.mark.parametrize("work", [
    lambda: quartet.encode(STREAMS[1][0], 44100),
    lambda: quartet.decode(quartet.encode(STREAMS[1][0], 44100)),
])
def test_coding_gives_up_the_gil(no_forced_switching, work):
    started, other_ran = threading.Event(), threading.Event()
    seen = []

    def coder():
        started.set()
        for _ in range(200):  # the other thread can only run while the codec has let go
            work()
            if other_ran.is_set():
                break
        seen.append(other_ran.is_set())

    thread = threading.Thread(target=coder)
    thread.start()
    started.wait()
    other_ran.set()
    thread.join()
    assert seen == [True]
