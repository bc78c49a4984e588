"""quartet: a perceptual audio codec for 16-bit audio at 44100 Hz.

Whole files::

    data = quartet.encode(pcm, 44100)           # bytes of a coded file
    pcm, info = quartet.decode(data)            # int16, shape (n, channels)
    quartet.write("a.qrt", pcm, 48000, bitrate=132)
    pcm, info = quartet.read("a.qrt")
    info = quartet.info("a.qrt")

Frame by frame: Encoder, Decoder and Writer. Samples go in as int16, as
int32 (full scale ±2^31) or as floats of full scale ±1.0, shaped (n,) for one
channel or (n, channels).
Whatever takes samples is told their rate (sample_rate, as soundfile.write
requires it); other rates than 44100 Hz, from 1000 Hz up to 4 MHz, are resampled.
The coding runs without the GIL, so threads code separate streams at once.
"""

# First, so that an interpreter the extension was not built for, even one too
# old for the rest, is told which to use.
from . import _interpreter

try:  # the extension first: its failure says the most
    from ._quartet import BITRATES, DELAY, FRAME_SAMPLES, SAMPLE_RATE, Decoder, Encoder, Error, __version__
    import numpy
except ImportError as error:
    raise _interpreter.import_failure(error) from None

import dataclasses
import os
import warnings
from typing import Dict, Mapping, Optional, Tuple, Union

from . import _quartet
from ._writer import Writer

__all__ = [
    "BITRATES", "DELAY", "FRAME_SAMPLES", "SAMPLE_RATE", "DamageWarning", "Decoder", "Encoder",
    "Error", "Info", "Writer", "decode", "encode", "info", "read", "write",
]

_Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
_Tags = Optional[Mapping[str, str]]


class DamageWarning(UserWarning):
    """A stream decoded with frames concealed, frames failing their checksum, or ending early."""


@dataclasses.dataclass(frozen=True)
class Info:
    """The facts of a coded stream."""

    channels: int
    sample_rate: int
    bitrate: int  # kbit/s
    frame_bytes: int
    stereo: str  # "joint" or "separate"
    delay: int  # samples per channel between encoder input and decoder output
    length: Optional[int]  # sample frames of the source; None when not recorded
    version: Optional[int] = None
    tags: Dict[str, str] = dataclasses.field(default_factory=dict)  # names in lower case
    tags_damaged: bool = False  # some tags were lost to a damaged tags chunk
    frames: Optional[int] = None  # whole coded frames present
    truncated_last: bool = False  # a last frame cut short follows them
    data_offset: Optional[int] = None  # where the frames start in the file
    damaged_frames: int = 0  # concealed while decoding
    truncated: bool = False  # the stream ended before its length
    checksums: Optional[str] = None  # "present", "none" or "damaged" (the file's CRC-32 per 43 frames)
    checksum_failures: int = 0  # groups of frames that fail their checksum, concealed ones aside

    @property
    def samples(self) -> Optional[int]:
        """Sample frames a decoder gives: the length, or what the frames hold;
        None when neither is known."""
        if self.length is not None:
            return self.length
        if self.frames is None:
            return None
        return max(self.frames * FRAME_SAMPLES - self.delay, 0)

    @property
    def duration(self) -> Optional[float]:
        """Seconds, as samples."""
        samples = self.samples
        return None if samples is None else samples / self.sample_rate

    def decoder(self, reference=False) -> Decoder:
        """A Decoder for this stream's frames, trimming its delay and length."""
        return Decoder(self.channels, self.bitrate, self.stereo, delay=self.delay, length=self.length,
                       reference=reference)


def encode(pcm, sample_rate: int, bitrate: int = _quartet.DEFAULT_BITRATE, stereo: str = _quartet.STEREO_MODES[0],
           encoder: str = _quartet.ENCODERS[0], tags: _Tags = None) -> bytes:
    """A whole coded file from samples.

    stereo: "auto" (the encoder's choice for the rate), "joint" or "separate".
    encoder: "perceptual" or "reference" (the library's exported encoder).
    sample_rate: the samples' rate in Hz; at another rate than 44100 Hz they are
    resampled, as the tool does (rates under 1000 Hz are refused, as there).
    tags: a mapping of strings such as {"title": "...", "artist": "..."}, kept
    in the file.
    """
    return _quartet.encode(pcm, sample_rate, bitrate, stereo, encoder, tags)


def _decoded(pcm, facts, name):
    damage = facts.pop("damage")
    if damage:
        warnings.warn(f"{name}: {damage}", DamageWarning, stacklevel=3)
    if facts["tags_damaged"]:
        warnings.warn(f"{name}: the tags chunk is damaged; some tags are lost", DamageWarning, stacklevel=3)
    return pcm, Info(**facts)


def decode(data, reference: bool = False) -> Tuple[numpy.ndarray, Info]:
    """Samples (int16, shape (n, channels)) and Info from the bytes of a coded file.

    The samples are decoded precisely (noise below the rounding to 16 bits);
    reference=True gives, bit for bit, what the library's exported functions
    decode, as media hosts do (on processors with SSE2 about 0.9 LSB RMS of
    noise more). Damaged frames are concealed, with a DamageWarning; a stream
    that is not a coded file raises quartet.Error.
    """
    pcm, facts = _quartet.decode(data, reference)
    return _decoded(pcm, facts, "stream")


def _read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def _named(path, call, *args):
    try:
        return call(*args)
    except Error as error:
        raise Error(f"{os.fsdecode(path)}: {error}") from None


def read(path: _Path, reference: bool = False) -> Tuple[numpy.ndarray, Info]:
    """Samples and Info of a coded file, like decode()."""
    pcm, facts = _named(path, _quartet.decode, _read_bytes(path), reference)
    return _decoded(pcm, facts, os.fsdecode(path))


def info(path: _Path) -> Info:
    """The facts of a coded file, without decoding it."""
    return Info(**_named(path, _quartet.describe, _read_bytes(path)))


def write(path: _Path, pcm, sample_rate: int, bitrate: int = _quartet.DEFAULT_BITRATE,
          stereo: str = _quartet.STEREO_MODES[0], encoder: str = _quartet.ENCODERS[0], tags: _Tags = None) -> None:
    """Encodes samples into a coded file, like encode(). The file appears only
    when complete; a link is written through, and a descriptor (/dev/stdout),
    a pipe or a device is written directly, never replaced."""
    frames, channels = _quartet.sample_layout(pcm)
    with Writer(path, channels, bitrate, stereo, encoder, length=frames, tags=tags,
                sample_rate=sample_rate) as writer:
        writer.write(pcm)
