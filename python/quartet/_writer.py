"""quartet.Writer: a coded file written from samples given in pieces, to a
path, a descriptor or a binary file object."""

import io
import os
from typing import Mapping, Optional

from . import _quartet
from ._files import open_output
from ._quartet import Error


class Writer:
    """A coded file written from samples given in pieces of any length, at the
    sample_rate stated.

    file: a path, written as write() writes one (the file appears only when
    close() completes it; a link is written through, and a descriptor such as
    /dev/stdout, a pipe or a device directly); an open descriptor; or a binary
    file object (opened with "wb", io.BytesIO), written at its position
    through its write() and left open. The header gets the real sizes where
    the output can seek, and is written as a stream's otherwise.

    close() completes the file. Leaving a with block by an exception, or
    dropping the writer unclosed, leaves no file at a path, and an unfinished
    stream in a descriptor or file object.
    """

    def __init__(self, file, channels: int = 2, bitrate: int = _quartet.DEFAULT_BITRATE,
                 stereo: str = _quartet.STEREO_MODES[0], encoder: str = _quartet.ENCODERS[0],
                 length: Optional[int] = None,
                 tags: Optional[Mapping[str, str]] = None, *, sample_rate: int):
        self._output = None
        self._name = None
        if isinstance(file, (str, bytes, os.PathLike)):
            self._name = os.fsdecode(file)
            self._output = open_output(file)
            target = self._output.fd
        elif isinstance(file, io.TextIOBase):
            raise TypeError("Writer needs a binary file (opened with 'wb'), not a text file")
        elif isinstance(file, int) or hasattr(file, "write"):
            target = file
        else:
            raise TypeError(f"Writer takes a path, a descriptor or a binary file object, "
                            f"not {type(file).__name__}")
        try:
            self._writer = _quartet.Writer(target, channels, bitrate, stereo, encoder, length, tags,
                                           sample_rate=sample_rate)
        except Error as error:
            self._abandon_output()
            raise self._named(error) from None
        except BaseException:
            self._abandon_output()
            raise

    def write(self, pcm) -> None:
        """Codes samples into the file: int16, int32 or floats, shaped (n,) or
        (n, channels)."""
        try:
            self._writer.write(pcm)
        except Error as error:
            raise self._named(error) from None

    def close(self) -> None:
        """Codes the end of the stream and completes the file's header; at a
        path, puts the file in place. Closing again does nothing."""
        try:
            self._writer.close()
        except Error as error:
            self._abandon_output()
            raise self._named(error) from None
        except BaseException:
            self._abandon_output()
            raise
        output, self._output = self._output, None
        if output is not None:
            output.commit()

    def __enter__(self) -> "Writer":
        return self

    def __exit__(self, type, value, traceback) -> None:
        if type is None:
            self.close()
        else:
            self._writer.__exit__(type, value, traceback)
            self._abandon_output()

    def __del__(self):
        self._abandon_output()

    @property
    def stereo(self) -> str:
        """The coding actually used: 'joint' or 'separate'."""
        return self._writer.stereo

    @property
    def samples(self) -> int:
        """Sample frames at 44100 Hz coded so far."""
        return self._writer.samples

    @property
    def closed(self) -> bool:
        return self._writer.closed

    def _abandon_output(self):
        output, self._output = getattr(self, "_output", None), None
        if output is not None:
            output.abandon()

    def _named(self, error):
        return Error(f"{self._name}: {error}") if self._name is not None else error
