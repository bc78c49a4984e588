"""Transcodes a tree of audio files into coded files, one task per file, on
Dask's distributed scheduler.

    python3 -m quartet.batch SRC_DIR DST_DIR [--bitrate 132] [--scheduler ADDRESS]

Without --scheduler a LocalCluster runs on this machine, one worker process
per core; with it the same job runs on an existing cluster whose workers see
SRC_DIR and DST_DIR under the same paths. Each coded file is written under a
temporary name and renamed when complete, so files that exist are finished:
a second run skips them, and a run that was stopped resumes where it was.
A task whose worker dies is run again on another worker.
"""

import argparse
import dataclasses
import glob
import logging
import os
import sys
import time
from typing import List, Optional

import soundfile

import quartet
from quartet._files import write_atomically

AUDIO_SUFFIXES = frozenset(
    ".wav .wave .flac .ogg .oga .opus .mp3 .aif .aiff .aifc .au .snd .caf .w64 .rf64".split())
CODED_SUFFIX = ".qrt"
BLOCK_FRAMES = 1 << 16  # sample frames read at a time: memory stays flat for long files


@dataclasses.dataclass
class Job:
    source: str
    target: str


@dataclasses.dataclass
class Outcome:
    source: str
    status: str  # "encoded", "skipped" or "failed"
    message: str = ""
    seconds: float = 0.0  # of audio


@dataclasses.dataclass
class Summary:
    encoded: int = 0
    skipped: int = 0
    failed: List[Outcome] = dataclasses.field(default_factory=list)
    audio_seconds: float = 0.0
    elapsed: float = 0.0

    def add(self, outcome: Outcome):
        if outcome.status == "failed":
            self.failed.append(outcome)
        elif outcome.status == "skipped":
            self.skipped += 1
        else:
            self.encoded += 1
            self.audio_seconds += outcome.seconds

    def text(self) -> str:
        speed = f" ({self.audio_seconds / self.elapsed:.1f}x real time)" if self.elapsed > 0 and self.encoded else ""
        return (f"{self.encoded} encoded, {self.skipped} skipped (already done), {len(self.failed)} failed; "
                f"{self.audio_seconds:.1f} s of audio in {self.elapsed:.1f} s{speed}")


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


def remove_stale_parts(target: str):
    """Temporary files of earlier attempts at a target that is now complete."""
    directory, base = os.path.split(target)
    for stale in glob.glob(os.path.join(glob.escape(directory), f".{glob.escape(base)}.*.part")):
        try:
            os.unlink(stale)
        except FileNotFoundError:
            pass


def read_error_text(error: Exception) -> str:
    if isinstance(error, soundfile.LibsndfileError):
        return "not a recognised audio file"
    if isinstance(error, FileNotFoundError):
        return "no such file"
    if isinstance(error, OSError):
        return error.strerror or str(error)
    return str(error)


def encode_file(source: str, target: str, bitrate: int, stereo: str, encoder: str) -> Outcome:
    """One task: reads `source` with soundfile and writes the coded `target`,
    with the source's tags."""
    if os.path.exists(target):
        return Outcome(source, "skipped")
    try:
        with soundfile.SoundFile(source) as audio:
            length = audio.frames if audio.seekable() else None

            def produce(fd):
                with quartet.Writer(fd, audio.channels, bitrate, stereo, encoder, length=length,
                                    tags=audio.copy_metadata(), sample_rate=audio.samplerate) as writer:
                    for block in audio.blocks(BLOCK_FRAMES, dtype="float32", always_2d=True):
                        writer.write(block)
                    return writer.samples

            os.makedirs(os.path.dirname(target) or ".", exist_ok=True)
            frames = write_atomically(target, produce)
    except (quartet.Error, ValueError, RuntimeError, OSError) as error:
        return Outcome(source, "failed", read_error_text(error))
    remove_stale_parts(target)
    return Outcome(source, "encoded", seconds=frames / quartet.SAMPLE_RATE)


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
        scheduler: Optional[str] = None, workers: Optional[int] = None, client=None, report=None) -> Summary:
    """Transcodes the tree; `client` is an existing Dask client to use instead
    of one made from `scheduler` or a LocalCluster. `report(outcome)` hears of
    each file as it is done."""
    quartet.Encoder(2, bitrate, stereo, encoder)  # the options' errors before any work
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
    for job in jobs:
        if os.path.exists(job.target):
            summary.add(Outcome(job.source, "skipped"))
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
        futures = [client.submit(encode_file, job.source, job.target, *options, pure=False) for job in jobs]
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
    parser.add_argument("-v", "--verbose", action="store_true", help="a line for every file done")
    return parser.parse_args(argv)


def main(argv=None) -> int:
    args = parse_arguments(argv)

    def report(outcome):
        if outcome.status == "failed":
            print(f"quartet.batch: {outcome.source}: {outcome.message}", file=sys.stderr)
        elif args.verbose:
            print(f"quartet.batch: {outcome.status} {outcome.source}", file=sys.stderr)

    try:
        summary = run(args.source_dir, args.target_dir, args.bitrate, args.stereo, args.encoder,
                      args.scheduler, args.workers, report=report)
    except (ValueError, OSError) as error:
        print(f"quartet.batch: {error}", file=sys.stderr)
        return 2
    print(f"quartet.batch: {summary.text()}")
    return 1 if summary.failed else 0


if __name__ == "__main__":
    sys.exit(main())
