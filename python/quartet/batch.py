"""Transcodes a tree of audio files into coded files on Dask's distributed
scheduler, a task for each group of files.

    python3 -m quartet.batch SRC_DIR DST_DIR [--bitrate 132] [--scheduler ADDRESS] [--force]

Without --scheduler a LocalCluster runs in this process, a thread per core
(the coding runs without the GIL); with it the same job runs on an existing
cluster whose workers see SRC_DIR and DST_DIR under the same paths. Each
coded file is written under a temporary name and renamed when complete, so
files that exist are finished.
Each records how it was made (the options and the source's name, size and
modification time, as tags), so a second run keeps those made from the same
source with the same options, redoes the others, and a run that was stopped
resumes where it was, also after Ctrl-C. A task whose worker dies is run
again on another worker.
"""

import argparse
import collections
import dataclasses
import importlib.util
import logging
import os
import signal
import sys
import time
import uuid
import warnings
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
# Sources whose samples int16 holds exactly: read as such, they skip two
# conversions to float and back (2 % of a task's time) and code the same.
INT16_SUBTYPES = frozenset({"PCM_16", "PCM_S8", "PCM_U8"})

# Source bytes a task takes at most: about 0.4 s of coding of 16-bit stereo,
# against the 2 to 3 ms that Dask spends on a task. Measured on 2048 files of
# 3 s with 8 threads: a task per file took twice as long as tasks of 8, 32 or
# 128 MiB, which did alike; the smaller, the more often the progress moves.
TASK_BYTES = 32 << 20
# What is left is cut into at least this many tasks per thread, so that the
# last tasks are short and the threads end together (guided scheduling).
TASKS_PER_THREAD = 4

DASHBOARD_ADDRESS = "127.0.0.1:8787"  # this machine only; another port when taken
STOP_SECONDS = 30  # how long an interrupted job waits for its tasks to give back their outcomes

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
    status: str  # "encoded", "kept", "failed" or "stopped" (interrupted before its end)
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
        if outcome.status == "stopped":
            return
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


class Interrupted(Exception):
    """The job was interrupted (Ctrl-C); `summary` holds what was done."""

    def __init__(self, summary: "Summary"):
        super().__init__(f"interrupted: {summary.encoded} encoded; run again to resume")
        self.summary = summary


# The runs told to stop, on each worker: their tasks end at the next block,
# removing the file they were writing.
_stopped_runs = set()


def stop_run(run_id: str):
    """Run on every worker when a job is interrupted."""
    _stopped_runs.add(run_id)


class Stopped(Exception):
    """This file's run was told to stop."""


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
        return audio.read(frames, dtype=buffer.dtype.name, always_2d=True, out=buffer[:frames])
    except RuntimeError as error:  # libsndfile's error while decoding
        raise SourceError(f"read failed: {error}") from None


def encode_open_source(fd: int, source: str, target: str, bitrate: int, stereo: str, encoder: str,
                       run_id: Optional[str] = None) -> int:
    """Codes the source open at `fd` into `target`; returns the sample frames
    coded at 44100 Hz. SourceError or ValueError for the source, TargetError
    for the target, Stopped when run `run_id` is told to stop. The descriptor
    goes to libsndfile, which closes it (also when the file is not one it reads)."""
    record = {OPTIONS_TAG: options_text(bitrate, stereo, encoder), SOURCE_TAG: source_text(source, os.fstat(fd))}
    try:
        audio = soundfile.SoundFile(fd, closefd=True)
    except RuntimeError:
        raise SourceError("not a recognised audio file") from None
    with audio:
        try:  # every tag the tool keeps, not only libsndfile's fields
            source_tags = _quartet.read_tags(source)
        except quartet.Error:
            raise SourceError("not a recognised audio file") from None
        declared = audio.frames if audio.seekable() else None
        exact = numpy.int16 if audio.subtype in INT16_SUBTYPES else numpy.float32
        buffer = numpy.empty((BLOCK_FRAMES, audio.channels), exact)

        created = False

        def produce(out):
            nonlocal created
            created = True
            with quartet.Writer(out, audio.channels, bitrate, stereo, encoder, length=declared,
                                tags={**source_tags, **record}, sample_rate=audio.samplerate) as writer:
                done = 0
                while declared is None or done < declared:
                    if run_id in _stopped_runs:
                        raise Stopped()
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


def encode_file(source: str, target: str, bitrate: int, stereo: str, encoder: str, redone: str = "",
                run_id: Optional[str] = None) -> Outcome:
    """Reads `source` with soundfile and writes the coded `target`, with the
    source's tags and the record of how it was made."""
    if run_id in _stopped_runs:
        return Outcome(source, "stopped")
    try:  # opened here for the cause of a failure: libsndfile would say only "System error"
        fd = os.open(source, os.O_RDONLY | os.O_CLOEXEC)
    except OSError as error:
        return Outcome(source, "failed", open_error_text(error))
    try:
        frames = encode_open_source(fd, source, target, bitrate, stereo, encoder, run_id)
    except Stopped:
        return Outcome(source, "stopped")
    except (SourceError, ValueError) as error:
        return Outcome(source, "failed", str(error))
    except TargetError as error:
        return Outcome(source, "failed", str(error), path=target)
    remove_abandoned_parts(target)
    return Outcome(source, "encoded", seconds=frames / quartet.SAMPLE_RATE, redone=redone)


def encode_files(jobs, options, run_id: str) -> List[Outcome]:
    """One task: each (source, target, why it is redone) in turn."""
    return [encode_file(source, target, *options, redone, run_id=run_id) for source, target, redone in jobs]


def group_jobs(jobs: List[Job], threads: int) -> List[List[Job]]:
    """The jobs in tasks of consecutive files, by their sources' sizes: none
    over TASK_BYTES unless one file is, and smaller towards the end."""
    sizes = []
    for job in jobs:
        try:
            sizes.append(os.stat(job.source).st_size)
        except OSError:
            sizes.append(0)  # its task says what became of it
    left = sum(sizes)
    groups, group, size = [], [], 0
    for job, job_size in zip(jobs, sizes):
        group.append(job)
        size += job_size
        if size >= min(TASK_BYTES, left / (TASKS_PER_THREAD * max(threads, 1))):
            groups.append(group)
            left -= size
            group, size = [], 0
    if group:
        groups.append(group)
    return groups


def start_client(scheduler: Optional[str], workers: Optional[int]):
    from distributed import Client, LocalCluster

    if scheduler:
        return Client(scheduler)
    # One worker in this process with a thread per file coded at once: the
    # coding runs without the GIL, and no worker process has to start
    # (half a CPU-second each, measured).
    # Its logs stay quiet: what fails in a task comes back as the task's
    # outcome, and the rest (handlers cancelled on closing) is nothing to act on.
    with warnings.catch_warnings():  # another port when the dashboard's is taken, as the notice says
        warnings.filterwarnings("ignore", "Port .* is already in use", UserWarning)
        cluster = LocalCluster(n_workers=1, threads_per_worker=workers if workers is not None else os.cpu_count() or 1,
                               processes=False, dashboard_address=DASHBOARD_ADDRESS, silence_logs=logging.CRITICAL)
    return Client(cluster)


def close_client(client):
    cluster = client.cluster
    client.close()
    if cluster is not None:
        cluster.close()


def dashboard_text(client, local: bool) -> Optional[str]:
    """Where the scheduler's dashboard is, or None when it runs none; `local`
    for the LocalCluster of start_client."""
    port = client.scheduler_info().get("services", {}).get("dashboard")
    if port is None:
        return None
    if not local:
        return client.dashboard_link
    link = f"http://{DASHBOARD_ADDRESS.rsplit(':', 1)[0]}:{port}/status"  # where it listens, not the scheduler's name
    if importlib.util.find_spec("bokeh") is None:
        link += " (its plots need the Python package bokeh)"
    return link


def show_progress(client, futures):
    """distributed's progress bar for `futures`, drawn from the client's
    thread; the returned future is done when the bar is cleared."""
    import asyncio

    from distributed.diagnostics.progressbar import TextProgressBar

    bar = TextProgressBar(futures, scheduler=client.scheduler.address, loop=client.loop, start=False)
    return asyncio.run_coroutine_threadsafe(bar.listen(), client.loop.asyncio_loop)


def run(source_dir: str, target_dir: str, bitrate: int = _quartet.DEFAULT_BITRATE,
        stereo: str = _quartet.STEREO_MODES[0], encoder: str = _quartet.ENCODERS[0],
        scheduler: Optional[str] = None, workers: Optional[int] = None, client=None, report=None,
        force: bool = False, notice=None, progress: bool = False) -> Summary:
    """Transcodes the tree; `client` is an existing Dask client to use instead
    of one made from `scheduler` or a LocalCluster. `report(outcome)` hears of
    each file as it is done, `notice(text)` of the dashboard's address;
    `progress` draws a progress bar on standard output. Outputs made from the
    same source with the same options are kept, unless `force`. Ctrl-C
    (KeyboardInterrupt) stops the tasks, each removing the file it was
    writing, and raises Interrupted."""
    quartet.Encoder(2, bitrate, stereo, encoder, sample_rate=quartet.SAMPLE_RATE)  # the options' errors first
    if workers is not None and workers < 1:
        raise ValueError(f"invalid worker count {workers}; give 1 or more")
    if not os.path.isdir(source_dir):
        raise NotADirectoryError(f"{source_dir}: not a directory")
    started = time.perf_counter()
    summary = Summary()
    try:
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
            run_jobs(pending, (bitrate, stereo, encoder), summary, client, scheduler, workers, report, notice,
                     progress)
    except KeyboardInterrupt:
        summary.elapsed = time.perf_counter() - started
        raise Interrupted(summary) from None
    summary.elapsed = time.perf_counter() - started
    return summary


def run_jobs(jobs, options, summary, client, scheduler, workers, report, notice, progress):
    from distributed import as_completed, wait

    own = client is None
    if own:
        client = start_client(scheduler, workers)
    try:
        dashboard = dashboard_text(client, own and not scheduler)
        if dashboard and notice:
            notice(f"dashboard at {dashboard}")
        run_id = uuid.uuid4().hex
        tasks, waiting, bar = {}, set(), None

        def take(task):
            waiting.discard(task)
            try:
                outcomes = task.result()
            except Exception as error:  # the task could not run, e.g. its workers kept dying
                outcomes = [Outcome(job.source, "failed", f"task failed: {error}") for job in tasks[task]]
            for outcome in outcomes:
                summary.add(outcome)
                if report and outcome.status != "stopped":
                    report(outcome)

        try:
            for group in group_jobs(jobs, sum(client.nthreads().values())):
                task = client.submit(encode_files, [(job.source, job.target, job.redo) for job in group], options,
                                     run_id, pure=False)
                tasks[task] = group
                waiting.add(task)
            if progress:
                bar = show_progress(client, list(tasks))
            for task in as_completed(list(tasks)):
                take(task)
        except KeyboardInterrupt:
            # Every task ends at its next block, removing the file it was
            # writing, and says what it did: the count is whole.
            client.run(stop_run, run_id, on_error="ignore")
            try:
                wait(list(waiting), timeout=STOP_SECONDS)
            except TimeoutError:
                pass
            for task in list(waiting):
                if task.done():
                    take(task)
            if bar:
                bar.cancel()
            raise
        if bar:
            try:
                bar.result(timeout=STOP_SECONDS)  # the bar is cleared before the summary is printed
            except Exception:  # a bar that could not be drawn takes nothing from the job
                pass
    finally:
        if own:
            close_client(client)


def choices_text(names) -> str:
    """The names as "a, b or c"."""
    return ", ".join(names[:-1]) + " or " + names[-1]


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog="python3 -m quartet.batch",
        description="Encode every audio file under SRC_DIR into a quartet file under DST_DIR, "
                    "at the same relative path, on a Dask cluster.",
        epilog="Ctrl-C stops the job, leaving no partial file: a second run resumes it.")
    parser.add_argument("source_dir", metavar="SRC_DIR")
    parser.add_argument("target_dir", metavar="DST_DIR")
    parser.add_argument("-b", "--bitrate", type=int, default=_quartet.DEFAULT_BITRATE,
                        help=f"bit rate in kbit/s: {', '.join(map(str, quartet.BITRATES))} "
                             f"(default {_quartet.DEFAULT_BITRATE})")
    parser.add_argument("--stereo", default=_quartet.STEREO_MODES[0],
                        help=f"{choices_text(_quartet.STEREO_MODES)} (default {_quartet.STEREO_MODES[0]})")
    parser.add_argument("--encoder", default=_quartet.ENCODERS[0],
                        help=f"{choices_text(_quartet.ENCODERS)} (default {_quartet.ENCODERS[0]})")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="address of a running Dask scheduler, e.g. tcp://10.0.0.5:8786; "
                             "without it a LocalCluster runs in this process")
    parser.add_argument("-j", "--workers", type=int,
                        help="files coded at once by the LocalCluster, a thread each (default: one per core)")
    parser.add_argument("-f", "--force", action="store_true",
                        help="code every file again, also those made from the same source with the same options")
    parser.add_argument("-v", "--verbose", action="store_true", help="a line for every file done")
    return parser.parse_args(argv)


EXIT_INTERRUPTED = 130  # as a shell reports a command ended by SIGINT


def main(argv=None) -> int:
    """The command; EXIT_INTERRUPTED after Ctrl-C."""
    args = parse_arguments(argv)
    progress = sys.stdout.isatty()  # distributed's bar, on a terminal only

    def say(text):
        if progress:  # over the bar, which is drawn again at its next step
            sys.stdout.write("\r\33[2K")
            sys.stdout.flush()
        print(f"quartet.batch: {text}", file=sys.stderr, flush=True)

    def report(outcome):
        if outcome.status == "failed":
            say(f"{outcome.path or outcome.source}: {outcome.message}")
        elif args.verbose:
            why = f" ({outcome.redone})" if outcome.redone else ""
            say(f"{outcome.status} {outcome.source}{why}")

    try:
        summary = run(args.source_dir, args.target_dir, args.bitrate, args.stereo, args.encoder,
                      args.scheduler, args.workers, report=report, force=args.force, notice=say, progress=progress)
    except (ValueError, OSError) as error:
        say(str(error))
        return 2
    except Interrupted as stop:
        say(str(stop))
        return EXIT_INTERRUPTED
    print(f"quartet.batch: {summary.text()}")
    return 1 if summary.failed else 0


def end_as_interrupted():
    """Ends this process by SIGINT, as an interrupted command does, so that
    a shell loop or make around it stops too; nothing runs at exit."""
    sys.stdout.flush()
    sys.stderr.flush()
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    os.kill(os.getpid(), signal.SIGINT)
    sys.exit(EXIT_INTERRUPTED)  # where the signal is blocked


if __name__ == "__main__":
    from quartet import batch  # the tasks' functions under their module's name, not __main__'s

    code = batch.main()
    if code == EXIT_INTERRUPTED:
        batch.end_as_interrupted()
    sys.exit(code)
