"""Speed of the batch job against the tool: files per second of
`python3 -m quartet.batch SRC DST -j N` over a tree of generated files, against
`quartet encode -j N` on the same files, each timed as a user waits for it
(the interpreter's and the cluster's start counted).

    PYTHONPATH=build/python/package /usr/bin/python3 bench/batch_speed.py [--workers 8] [--files 512] [--seconds 30]

Prints the figure batch rate / tool rate. The same files through a plain pool
of N threads in this process show what Python itself costs, apart from Dask.
The runs alternate, so that other work on the machine falls on all three
alike; each figure is taken from the runs' best, and the ratio of each pair of
runs is printed too. The files (16-bit stereo WAV, 5.3 MB for 30 s) are
written under --dir, 2.7 GB for the default 512 files.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import soundfile

import quartet
from quartet import batch

REPOSITORY = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def make_tree(root, files, seconds):
    """Noisy tones, each file a different stretch of one signal, 16 to a folder."""
    rate = quartet.SAMPLE_RATE
    frames = int(seconds * rate)
    spread = 16 * rate  # how far the files' starts differ
    rng = np.random.default_rng(7)
    t = np.arange(frames + spread) / rate
    signal = np.stack([0.3 * np.sin(2 * np.pi * 220 * t) + 0.05 * rng.standard_normal(len(t)),
                       0.3 * np.sin(2 * np.pi * 330 * t + 1.0) + 0.05 * rng.standard_normal(len(t))], axis=1)
    signal = np.round(signal * 32767).astype(np.int16)
    paths = []
    for index in range(files):
        path = os.path.join(root, f"disc{index // 16:02d}", f"track{index % 16:02d}.wav")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        start = index * 7919 % spread
        soundfile.write(path, signal[start:start + frames], rate, subtype="PCM_16")
        paths.append(path)
    return paths


def timed(command, **options):
    started = time.perf_counter()
    done = subprocess.run(command, capture_output=True, text=True, **options)
    elapsed = time.perf_counter() - started
    if done.returncode != 0:
        sys.exit(f"{command[0]} failed ({done.returncode}): {done.stderr}")
    return elapsed, done


def tool_seconds(tool, paths, workers):
    """The tool writes each output beside its source; they go after the run."""
    elapsed, _ = timed([tool, "encode", "-j", str(workers), "-q", "-f", *paths])
    for path in paths:
        os.unlink(os.path.splitext(path)[0] + ".qrt")
    return elapsed


def batch_seconds(src, dst, workers, files):
    package = os.path.dirname(os.path.dirname(os.path.abspath(quartet.__file__)))
    environment = {**os.environ, "PYTHONPATH": os.pathsep.join(filter(None, [package, os.environ.get("PYTHONPATH")]))}
    elapsed, done = timed([sys.executable, "-m", "quartet.batch", src, dst, "-j", str(workers)], env=environment)
    if f"{files} encoded," not in done.stdout:
        sys.exit(f"the batch job did not encode every file: {done.stdout}")
    shutil.rmtree(dst)
    return elapsed


def thread_pool_seconds(src, dst, workers, files):
    """The tasks' own work on a plain thread pool in this process."""
    jobs, _ = batch.find_jobs(src, dst)
    started = time.perf_counter()
    with ThreadPoolExecutor(workers) as pool:
        outcomes = list(pool.map(lambda job: batch.encode_file(job.source, job.target, 132, "auto", "perceptual"),
                                 jobs))
    elapsed = time.perf_counter() - started
    assert sum(outcome.status == "encoded" for outcome in outcomes) == files
    shutil.rmtree(dst)
    return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--workers", type=int, default=8, help="N: files coded at once by both")
    parser.add_argument("--files", type=int, default=512)
    parser.add_argument("--seconds", type=float, default=30.0, help="length of each generated file")
    parser.add_argument("--repeats", type=int, default=3)
    tool = os.environ.get("QUARTET_TOOL", os.path.join(REPOSITORY, "build/tools/quartet"))
    parser.add_argument("--tool", default=tool, help="the quartet tool (default: $QUARTET_TOOL or the build's)")
    parser.add_argument("--dir", default=None, help="where the files are written (default: the temporary directory)")
    args = parser.parse_args()
    load = os.getloadavg()[0]  # other work on the machine takes cores from every figure
    tool, batch_job, pool = [], [], []
    with tempfile.TemporaryDirectory(dir=args.dir) as root:
        src, dst = os.path.join(root, "src"), os.path.join(root, "dst")
        paths = make_tree(src, args.files, args.seconds)
        for _ in range(args.repeats):
            tool.append(tool_seconds(args.tool, paths, args.workers))
            batch_job.append(batch_seconds(src, dst, args.workers, args.files))
            pool.append(thread_pool_seconds(src, dst, args.workers, args.files))
    rate = {name: args.files / min(times) for name, times in (("tool", tool), ("batch", batch_job), ("pool", pool))}
    audio = args.files * args.seconds
    print(f"files: {args.files} x {args.seconds:g} s 16-bit stereo WAV, 132 kbit/s, perceptual encoder; "
          f"N = {args.workers}")
    print(f"machine: {os.cpu_count()} cores, load average {load:.1f} before the runs, {os.getloadavg()[0]:.1f} after")
    print(f"tool:        {rate['tool']:.1f} files/s ({audio * rate['tool'] / args.files:.0f}x real time), "
          f"runs of {', '.join(f'{t:.2f}' for t in tool)} s")
    print(f"batch job:   {rate['batch']:.1f} files/s, runs of {', '.join(f'{t:.2f}' for t in batch_job)} s "
          f"(the interpreter's and the cluster's start counted)")
    print(f"thread pool: {rate['pool']:.1f} files/s, runs of {', '.join(f'{t:.2f}' for t in pool)} s "
          f"({rate['pool'] / rate['tool']:.2f} x the tool: Python's own cost)")
    print(f"each pair:   {', '.join(f'{t / b:.2f}' for t, b in zip(tool, batch_job))} x the tool")
    print(f"figure:      {rate['batch'] / rate['tool']:.2f} x the tool's files per second")


if __name__ == "__main__":
    main()
