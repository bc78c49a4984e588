"""Transcodes a tree of audio files into coded files, one task per file, on
Dask's distributed scheduler.

    python3 -m quartet.batch SRC_DIR DST_DIR [--bitrate 132] [--scheduler ADDRESS] [--force]

Without --scheduler a LocalCluster runs on this machine, one worker process
per core; with it the same job runs on an existing cluster whose workers see
SRC_DIR and DST_DIR under the same paths. Each coded file is written under a
temporary name and renamed when complete, so files that exist are finished.
Each records how it was made (the options and the source's name, size and
modification time, as tags), so a second run keeps those made from the same
source with the same options, redoes the others, and a run that was stopped
resumes where it was. A task whose worker dies is run again on another worker.
"""

import argparse
import collections
import dataclasses
import logging
import os
import sys
import time
from typing import Dict, List, Optional

import numpy
import soundfile

import quartet
from quartet import _quartet
from quartet._files import abandoned_parts, write_atomically

AUDIO_SUFFIXES = frozenset(
    ".wav .wave .flac .ogg .oga .opus .mp3 .aif .aiff .aifc .au .snd .caf .w64 .rf64".split())
CODED_SUFFIX = ".qrt"
BLOCK_FRAMES = 1 << 16  # sample frames read at a time: memory stays flat for long files

# Tags of every coded file the job writes: how it was made. The tool keeps
# them in the file and shows them; opusenc names its options' tag alike.
OPTIONS_TAG = "encoder_options"
SOURCE_TAG = "source_file"

ENDS_EARLY = "the stream ends early"  # the tool's words for a source shorter than it declares

# Why an existing output is coded again.
FORCED = "forced"
OTHER_OPTIONS = "made with other options"
SOURCE_CHANGED = "from a changed source"
NO_RECORD = "without a record of how it was made"


@dataclasses.dataclass
class Job:
    source: str
    target: str
    redo: Optional[str] = ""  # why an existing output is replaced: empty when there is none, None to keep it


@dataclasses.dataclass
class Outcome:
    source: str
    status: str  # "encoded", "kept" or "failed"
    message: str = ""
    seconds: float = 0.0  # of audio
    path: str = ""  # the file the message is about, when not the source
    redone: str = ""  # why an existing output was replaced


@dataclasses.dataclass
class Summary:
    encoded: int = 0
    kept: int = 0
    redone: Dict[str, int] = dataclasses.field(default_factory=collections.Counter)  # by reason
    failed: List[Outcome] = dataclasses.field(default_factory=list)
    audio_seconds: float = 0.0
    elapsed: float = 0.0

    def add(self, outcome: Outcome):
        if outcome.status == "failed":
            self.failed.append(outcome)
        elif outcome.status == "kept":
            self.kept += 1
        else:
            self.encoded += 1
            self.audio_seconds += outcome.seconds
            if outcome.redone:
                self.redone[outcome.redone] += 1

    def text(self) -> str:
        speed = f" ({self.audio_seconds / self.elapsed:.1f}x real time)" if self.elapsed > 0 and self.encoded else ""
        redone = ""
        if self.redone:
            reasons = ", ".join(f"{count} {reason}" for reason, count in sorted(self.redone.items()))
            redone = f" ({sum(self.redone.values())} redone: {reasons})"
        return (f"{self.encoded} encoded{redone}, {self.kept} kept (same source and options), "
                f"{len(self.failed)} failed; {self.audio_seconds:.1f} s of audio in {self.elapsed:.1f} s{speed}")


def options_text(bitrate: int, stereo: str, encoder: str) -> str:
    """The tool's options that code alike."""
    return f"--bitrate {bitrate} --stereo {stereo} --encoder {encoder}"


def source_text(source: str, facts: os.stat_result) -> str:
    return f"{os.path.basename(source)}, {facts.st_size} bytes, mtime_ns {facts.st_mtime_ns}"


def redo_reason(job: Job, options: str, force: bool) -> Optional[str]:
    """None when the output exists, made from this source as it is now with
    these options, and not older than the source; else why it is coded
    (empty when there is no output yet)."""
    if force:
        return FORCED if os.path.lexists(job.target) else ""
    try:
        fd = os.open(job.target, os.O_RDONLY | os.O_CLOEXEC)
    except FileNotFoundError:
        return ""
    except OSError:
        return NO_RECORD
    try:
        made = os.fstat(fd)
        tags = _quartet.header(fd)["tags"]
    except (quartet.Error, OSError):
        return NO_RECORD
    finally:
        os.close(fd)
    if OPTIONS_TAG not in tags or SOURCE_TAG not in tags:
        return NO_RECORD
    if tags[OPTIONS_TAG] != options:
        return OTHER_OPTIONS
    try:
        facts = os.stat(job.source)
    except OSError:
        return SOURCE_CHANGED  # the task says what became of it
    if tags[SOURCE_TAG] != source_text(job.source, facts) or made.st_mtime_ns < facts.st_mtime_ns:
        return SOURCE_CHANGED
    return None


def find_jobs(source_dir: str, target_dir: str):
    """The audio files under source_dir, each with its coded file under
    target_dir, and the sources whose coded name another source already has."""
    jobs, clashes, taken = [], [], {}
    for root, dirs, files in os.walk(source_dir):
        dirs.sort()
        for name in sorted(files):
            stem, suffix = os.path.splitext(name)
            source = os.path.join(root, name)
            if suffix.lower() not in AUDIO_SUFFIXES or name.startswith(".") or not os.path.isfile(source):
                continue
            relative = os.path.relpath(os.path.join(root, stem + CODED_SUFFIX), source_dir)
            target = os.path.join(target_dir, relative)
            if target in taken:
                clashes.append(Outcome(source, "failed", f"{relative} is already the output of {taken[target]}"))
                continue
            taken[target] = source
            jobs.append(Job(source, target))
    return jobs, clashes


def remove_abandoned_parts(target: str):
    """Temporary files of earlier attempts at a target that is now complete;
    another run's attempt in progress is left alone."""
    for stale in abandoned_parts(target):
        try:
            os.unlink(stale)
        except FileNotFoundError:
            pass


class SourceError(Exception):
    """The source could not be read; the message is the cause."""


class TargetError(Exception):
    """The coded file could not be written; the message is the cause."""


def open_error_text(error: OSError) -> str:
    """As the tool says it of an input."""
    if isinstance(error, FileNotFoundError):
        return "no such file"
    if isinstance(error, IsADirectoryError):
        return "is a directory"
    return f"cannot open: {error.strerror}"


def read_block(audio, frames: int, buffer):
    """Up to `frames` frames, fewer only at the end of what the source holds.
    Each block is read into the same buffer: the writer has coded the last."""
    try:
        return audio.read(frames, dtype="float32", always_2d=True, out=buffer[:frames])
    except RuntimeError as error:  # libsndfile's error while decoding
        raise SourceError(f"read failed: {error}") from None


def encode_open_source(fd: int, source: str, target: str, bitrate: int, stereo: str, encoder: str) -> int:
    """Codes the source open at `fd` into `target`; returns the sample frames
    coded at 44100 Hz. SourceError or ValueError for the source, TargetError
    for the target. The descriptor goes to libsndfile, which closes it (also
    when the file is not one it reads)."""
    record = {OPTIONS_TAG: options_text(bitrate, stereo, encoder), SOURCE_TAG: source_text(source, os.fstat(fd))}
    try:
        audio = soundfile.SoundFile(fd, closefd=True)
    except RuntimeError:
        raise SourceError("not a recognised audio file") from None
    with audio:
        declared = audio.frames if audio.seekable() else None
        buffer = numpy.empty((BLOCK_FRAMES, audio.channels), numpy.float32)

        created = False

        def produce(out):
            nonlocal created
            created = True
            with quartet.Writer(out, audio.channels, bitrate, stereo, encoder, length=declared,
                                tags={**audio.copy_metadata(), **record}, sample_rate=audio.samplerate) as writer:
                done = 0
                while declared is None or done < declared:
                    wanted = BLOCK_FRAMES if declared is None else min(BLOCK_FRAMES, declared - done)
                    block = read_block(audio, wanted, buffer)
                    if len(block) == 0:
                        break
                    writer.write(block)
                    done += len(block)
                if declared is not None and done < declared:  # it shrank while it was read
                    raise SourceError(ENDS_EARLY)
                return writer.samples

        try:
            os.makedirs(os.path.dirname(target) or ".", exist_ok=True)
            return write_atomically(target, produce)
        except OSError as error:  # the tool's words for its output
            raise TargetError(f"{'write failed' if created else 'cannot create'}: {error.strerror}") from None
        except quartet.Error as error:
            raise TargetError(str(error)) from None


def encode_file(source: str, target: str, bitrate: int, stereo: str, encoder: str, redone: str = "") -> Outcome:
    """One task: reads `source` with soundfile and writes the coded `target`,
    with the source's tags and the record of how it was made."""
    try:  # opened here for the cause of a failure: libsndfile would say only "System error"
        fd = os.open(source, os.O_RDONLY | os.O_CLOEXEC)
    except OSError as error:
        return Outcome(source, "failed", open_error_text(error))
    try:
        frames = encode_open_source(fd, source, target, bitrate, stereo, encoder)
    except (SourceError, ValueError) as error:
        return Outcome(source, "failed", str(error))
    except TargetError as error:
        return Outcome(source, "failed", str(error), path=target)
    remove_abandoned_parts(target)
    return Outcome(source, "encoded", seconds=frames / quartet.SAMPLE_RATE, redone=redone)


def start_client(scheduler: Optional[str], workers: Optional[int]):
    from distributed import Client, LocalCluster

    if scheduler:
        return Client(scheduler)
    cluster = LocalCluster(n_workers=workers if workers is not None else os.cpu_count() or 1, threads_per_worker=1, processes=True,
                           dashboard_address=None, silence_logs=logging.ERROR)
    return Client(cluster)


def close_client(client):
    cluster = client.cluster
    client.close()
    if cluster is not None:
        cluster.close()


def run(source_dir: str, target_dir: str, bitrate: int = 132, stereo: str = "auto", encoder: str = "perceptual",
        scheduler: Optional[str] = None, workers: Optional[int] = None, client=None, report=None,
        force: bool = False) -> Summary:
    """Transcodes the tree; `client` is an existing Dask client to use instead
    of one made from `scheduler` or a LocalCluster. `report(outcome)` hears of
    each file as it is done. Outputs made from the same source with the same
    options are kept, unless `force`."""
    quartet.Encoder(2, bitrate, stereo, encoder, sample_rate=quartet.SAMPLE_RATE)  # the options' errors first
    if workers is not None and workers < 1:
        raise ValueError(f"invalid worker count {workers}; give 1 or more")
    if not os.path.isdir(source_dir):
        raise NotADirectoryError(f"{source_dir}: not a directory")
    started = time.perf_counter()
    summary = Summary()
    jobs, clashes = find_jobs(os.path.abspath(source_dir), os.path.abspath(target_dir))
    pending = []
    for outcome in clashes:
        summary.add(outcome)
        if report:
            report(outcome)
    record = options_text(bitrate, stereo, encoder)
    for job in jobs:
        job.redo = redo_reason(job, record, force)
        if job.redo is None:
            outcome = Outcome(job.source, "kept")
            summary.add(outcome)
            if report:
                report(outcome)
        else:
            pending.append(job)
    if pending:
        run_jobs(pending, (bitrate, stereo, encoder), summary, client, scheduler, workers, report)
    summary.elapsed = time.perf_counter() - started
    return summary


def run_jobs(jobs, options, summary, client, scheduler, workers, report):
    from distributed import as_completed

    own = client is None
    if own:
        client = start_client(scheduler, workers)
    try:
        futures = [client.submit(encode_file, job.source, job.target, *options, job.redo, pure=False)
                   for job in jobs]
        sources = {future.key: job.source for future, job in zip(futures, jobs)}
        for future in as_completed(futures):
            try:
                outcome = future.result()
            except Exception as error:  # the task could not run, e.g. its workers kept dying
                outcome = Outcome(sources[future.key], "failed", f"task failed: {error}")
            summary.add(outcome)
            if report:
                report(outcome)
    finally:
        if own:
            close_client(client)


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog="python3 -m quartet.batch",
        description="Encode every audio file under SRC_DIR into a quartet file under DST_DIR, "
                    "at the same relative path, on a Dask cluster.")
    parser.add_argument("source_dir", metavar="SRC_DIR")
    parser.add_argument("target_dir", metavar="DST_DIR")
    parser.add_argument("-b", "--bitrate", type=int, default=132,
                        help="bit rate in kbit/s: " + ", ".join(map(str, quartet.BITRATES)) + " (default 132)")
    parser.add_argument("--stereo", default="auto", help="auto, joint or separate (default auto)")
    parser.add_argument("--encoder", default="perceptual", help="perceptual or reference (default perceptual)")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="address of a running Dask scheduler, e.g. tcp://10.0.0.5:8786; "
                             "without it a LocalCluster runs on this machine")
    parser.add_argument("-j", "--workers", type=int, help="worker processes of the LocalCluster (default: all cores)")
    parser.add_argument("-f", "--force", action="store_true",
                        help="code every file again, also those made from the same source with the same options")
    parser.add_argument("-v", "--verbose", action="store_true", help="a line for every file done")
    return parser.parse_args(argv)


def main(argv=None) -> int:
    args = parse_arguments(argv)

    def report(outcome):
        if outcome.status == "failed":
            print(f"quartet.batch: {outcome.path or outcome.source}: {outcome.message}", file=sys.stderr)
        elif args.verbose:
            why = f" ({outcome.redone})" if outcome.redone else ""
            print(f"quartet.batch: {outcome.status} {outcome.source}{why}", file=sys.stderr)

    try:
        summary = run(args.source_dir, args.target_dir, args.bitrate, args.stereo, args.encoder,
                      args.scheduler, args.workers, report=report, force=args.force)
    except (ValueError, OSError) as error:
        print(f"quartet.batch: {error}", file=sys.stderr)
        return 2
    print(f"quartet.batch: {summary.text()}")
    return 1 if summary.failed else 0


if __name__ == "__main__":
    sys.exit(main())
