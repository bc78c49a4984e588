"""Speed of the batch transcoder: files per second over a tree of generated
files on N worker processes, against the rate of coding one file after
another in a single process.

    PYTHONPATH=build/python/package /usr/bin/python3 bench/batch_speed.py [--cores N] [--files 64] [--seconds 20]

Prints the figure batch rate / (N x single-file rate); the cluster's start is
not counted, since a long job pays it once. The same files through a plain
process pool of N show what the machine itself gives: on a machine that other
work shares, both figures fall together. Each rate is the best of --repeats
runs, so that a moment of other work on the machine does not make the figure.
"""

import argparse
import logging
import os
import tempfile
import time

import numpy as np
import soundfile

import quartet
from quartet import batch


def make_tree(root, files, seconds):
    rng = np.random.default_rng(7)
    frames = int(seconds * quartet.SAMPLE_RATE)
    t = np.arange(frames) / quartet.SAMPLE_RATE
    for index in range(files):
        hz = 110.0 * (1 + index % 12)
        left = 0.3 * np.sin(2 * np.pi * hz * t) + 0.05 * rng.standard_normal(frames)
        right = 0.3 * np.sin(2 * np.pi * 1.5 * hz * t + 1.0) + 0.05 * rng.standard_normal(frames)
        path = os.path.join(root, f"disc{index // 16}", f"track{index:02d}.wav")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        soundfile.write(path, np.stack([left, right], axis=1), quartet.SAMPLE_RATE, subtype="PCM_16")


def single_file_rate(src, dst, options, sample=16):
    """Files per second, one after another in this process, as the tasks code them."""
    jobs, _ = batch.find_jobs(src, dst)
    jobs = jobs[:sample]
    started = time.perf_counter()
    for job in jobs:
        outcome = batch.encode_file(job.source, job.target, *options)
        assert outcome.status == "encoded", outcome
    return len(jobs) / (time.perf_counter() - started)


def pool_rate(src, dst, cores, options):
    """Files per second through a plain process pool: the machine's own scaling."""
    from concurrent.futures import ProcessPoolExecutor

    jobs, _ = batch.find_jobs(src, dst)
    with ProcessPoolExecutor(cores) as pool:
        list(pool.map(abs, range(cores)))  # the processes are up
        started = time.perf_counter()
        outcomes = list(pool.map(batch.encode_file, [j.source for j in jobs], [j.target for j in jobs],
                                 *[[value] * len(jobs) for value in options]))
        elapsed = time.perf_counter() - started
    assert all(outcome.status == "encoded" for outcome in outcomes)
    return len(jobs) / elapsed


def batch_rates(src, dst, cores, options, repeats):
    """Files per second of each run of the batch job on one LocalCluster."""
    from distributed import Client, LocalCluster

    rates = []
    with LocalCluster(n_workers=cores, threads_per_worker=1, processes=True, dashboard_address=None,
                      silence_logs=logging.ERROR) as cluster, Client(cluster) as client:
        client.run(lambda: __import__("quartet.batch"))  # every worker has the package loaded
        for run in range(repeats):
            summary = batch.run(src, f"{dst}{run}", *options, client=client)
            assert not summary.failed and summary.kept == 0, summary.text()
            rates.append(summary.encoded / summary.elapsed)
    return rates


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cores", type=int, default=os.cpu_count())
    parser.add_argument("--files", type=int, default=64)
    parser.add_argument("--seconds", type=float, default=20.0, help="length of each generated file")
    parser.add_argument("--bitrate", type=int, default=132)
    parser.add_argument("--encoder", default="perceptual")
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()
    options = (args.bitrate, "auto", args.encoder)
    load = os.getloadavg()[0]  # other work on the machine takes cores from the figure
    with tempfile.TemporaryDirectory() as root:
        src = os.path.join(root, "src")
        make_tree(src, args.files, args.seconds)
        single = max(single_file_rate(src, os.path.join(root, f"single{run}"), options)
                     for run in range(args.repeats))
        rate = max(batch_rates(src, os.path.join(root, "batch"), args.cores, options, args.repeats))
        pool = max(pool_rate(src, os.path.join(root, f"pool{run}"), args.cores, options)
                   for run in range(args.repeats))
    print(f"files: {args.files} x {args.seconds:g} s stereo, {args.bitrate} kbit/s, {args.encoder} encoder")
    print(f"machine: {os.cpu_count()} cores, load average {load:.1f} before the run")
    print(f"single file: {single:.2f} files/s ({single * args.seconds:.0f}x real time) on one core")
    print(f"batch:       {rate:.2f} files/s ({rate * args.seconds:.0f}x real time) on {args.cores} cores")
    print(f"pool:        {pool:.2f} files/s through a plain process pool of {args.cores}, "
          f"{pool / (args.cores * single):.2f} x N x the single-file rate")
    print(f"figure:      {rate / (args.cores * single):.2f} x N x the single-file rate (N = {args.cores})")


if __name__ == "__main__":
    main()
