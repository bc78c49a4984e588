"""Test signals, and the package made importable by Dask's worker processes."""

import os

import numpy as np
import pytest

import quartet

# Worker processes start fresh interpreters: they find the package under test
# the way this one did.
_package_root = os.path.dirname(os.path.dirname(os.path.abspath(quartet.__file__)))
os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [_package_root, os.environ.get("PYTHONPATH")]))


def checksum_chunk_bytes(frames):
    """The chunk after the frames: its header, 16 bytes, 4 per group of 43 frames."""
    return 8 + 16 + 4 * -(-frames // 43)


def tone(frames, channels=2, hz=440.0, level=0.3, seed=0):
    """A tone with a little noise, each channel a little different; floats of full scale ±1.0."""
    rng = np.random.default_rng(seed)
    t = np.arange(frames) / quartet.SAMPLE_RATE
    columns = [level * np.sin(2 * np.pi * hz * (c + 1) * t + c) + 0.01 * rng.standard_normal(frames)
               for c in range(channels)]
    return np.stack(columns, axis=1).astype(np.float32)


def pcm16(frames, channels=2, **kwargs):
    return np.round(tone(frames, channels, **kwargs) * 32767).astype(np.int16)


@pytest.fixture
def stereo():
    return pcm16(20000, 2)
