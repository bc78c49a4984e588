"""The batch transcoder, on a LocalCluster of two worker processes and on its own."""

import os
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib.request

import numpy as np
import pytest
import soundfile

import quartet
from conftest import tone
from quartet import batch

distributed = pytest.importorskip("distributed")

GOOD = {  # source: (channels, subtype, rate), each coded to the same path with .qrt
    "album1/01.wav": (2, "PCM_16", 44100),
    "album1/02.flac": (2, "PCM_16", 44100),
    "album1/03.wav": (2, "FLOAT", 44100),
    "album2/mono.aiff": (1, "PCM_16", 44100),
    "album2/deeper/05.flac": (2, "PCM_24", 44100),
    "album2/48k.wav": (2, "PCM_16", 48000),
    "album2/eight.wav": (2, "PCM_U8", 44100),  # read as int16, as 16-bit sources are
    "bad/clash.flac": (2, "PCM_16", 44100),
}
BAD = {  # source: the reason given
    "bad/junk.wav": "not a recognised audio file",
    "bad/surround.wav": "3 channels are not supported (only 1 or 2)",
    "bad/clash.wav": "bad/clash.qrt is already the output of",
    "bad/one-hertz.wav": "sample rate 1 Hz is too low (at least 1000 Hz)",  # would make 44100 times the samples
}


TAGGED = {"album1/02.flac": {"title": "Zweite", "artist": "Ünver"}}  # names libsndfile keeps


def make_tree(root):
    for index, (name, (channels, subtype, rate)) in enumerate(sorted(GOOD.items())):
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        with soundfile.SoundFile(path, "w", rate, channels, subtype) as audio:
            for tag, value in TAGGED.get(name, {}).items():
                setattr(audio, tag, value)
            audio.write(tone(6000 + 1000 * index, channels, seed=index))
    soundfile.write(root / "bad/surround.wav", tone(4000, 3), 44100)
    soundfile.write(root / "bad/clash.wav", tone(4000, 2), 44100)
    soundfile.write(root / "bad/one-hertz.wav", np.zeros((2000, 2), np.int16), 1)
    (root / "bad/junk.wav").write_bytes(b"RIFF but not really")
    (root / "album2/notes.txt").write_text("not audio")
    soundfile.write(root / "album2/.hidden.wav", tone(100, 2), 44100)


def target_of(dst, name):
    return dst / (os.path.splitext(name)[0] + ".qrt")


def record(src, name, bitrate=132):
    """The tags that say how the job made a file."""
    return {batch.OPTIONS_TAG: f"--bitrate {bitrate} --stereo auto --encoder perceptual",
            batch.SOURCE_TAG: f"{os.path.basename(name)}, {(src / name).stat().st_size} bytes, "
                              f"mtime_ns {(src / name).stat().st_mtime_ns}"}


def check_outputs(src, dst):
    """Every good source coded as quartet.encode codes it, with its tags and
    the record of how it was made; nothing else there."""
    for name in GOOD:
        samples, rate = soundfile.read(src / name, dtype="float32", always_2d=True)
        frames = quartet.encode(samples, rate)[88:]  # after a header without tags
        made, info = target_of(dst, name).read_bytes(), quartet.info(target_of(dst, name))
        assert made.endswith(frames) and len(made) == info.data_offset + len(frames), name
        assert info.tags == {**TAGGED.get(name, {}), **record(src, name)}
        assert info.checksums == "present"
    found = sorted(str(p.relative_to(dst)) for p in dst.rglob("*") if p.is_file())
    assert found == sorted(str(target_of(dst, name).relative_to(dst)) for name in GOOD)


def check_failures(summary, src):
    reasons = {os.path.relpath(o.source, src): o.message for o in summary.failed}
    assert sorted(reasons) == sorted(BAD)
    for name, reason in BAD.items():
        assert reasons[name].startswith(reason), (name, reasons[name])


@pytest.fixture(scope="module")
def cluster():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                  silence_logs=50) as local, distributed.Client(local) as client:
        yield local, client


def stall_worker(marker):
    """Run on one worker: its next file hangs after telling its pid."""
    import quartet as patched

    def stuck(*args, **kwargs):
        with open(marker + ".tmp", "w") as file:
            file.write(str(os.getpid()))
        os.replace(marker + ".tmp", marker)
        time.sleep(600)

    patched.Writer = stuck


def wait_for(path, seconds=60):
    deadline = time.monotonic() + seconds
    while not path.exists():
        assert time.monotonic() < deadline, "the stalled task never started"
        time.sleep(0.02)


def test_a_killed_worker_loses_no_file_and_a_second_run_skips(tmp_path, cluster, capsys):
    local, client = cluster
    src, dst, marker = tmp_path / "src", tmp_path / "dst", tmp_path / "stalled"
    make_tree(src)
    doomed = sorted(client.scheduler_info()["workers"])[0]
    client.run(stall_worker, str(marker), workers=[doomed])

    outcome = {}
    job = threading.Thread(target=lambda: outcome.update(summary=batch.run(src, dst, client=client)))
    job.start()
    wait_for(marker)
    os.kill(int(marker.read_text()), signal.SIGKILL)  # midway: one file is on the worker that dies
    job.join(120)
    assert not job.is_alive()

    summary = outcome["summary"]
    assert (summary.encoded, summary.kept) == (len(GOOD), 0)
    check_failures(summary, src)
    check_outputs(src, dst)

    stamps = {p: p.stat().st_mtime_ns for p in dst.rglob("*.qrt")}
    assert batch.main([str(src), str(dst), "--scheduler", local.scheduler_address]) == 1  # the bad files again
    assert f"0 encoded, {len(GOOD)} kept (same source and options), {len(BAD)} failed" in capsys.readouterr().out
    assert stamps == {p: p.stat().st_mtime_ns for p in dst.rglob("*.qrt")}


def test_only_abandoned_parts_are_cleared(tmp_path, cluster):
    """Two runs on one destination: each removes the temporary files of dead
    attempts at a target it completes, never another run's file in progress."""
    _, client = cluster
    src, dst = tmp_path / "src", tmp_path / "dst"
    make_tree(src)
    target = target_of(dst, "album1/02.flac")
    target.parent.mkdir(parents=True)
    gone = subprocess.Popen(["true"])
    gone.wait()  # a pid that no longer runs
    host = socket.gethostname()
    parts = [  # the name between ".02.qrt." and ".part", hours since it was written to, left in place?
        (f"{host}.{gone.pid}.aaaaaaaaaaaa", 0, False),  # its worker was killed
        (f"{host}.{os.getpid()}.bbbbbbbbbbbb", 2, True),  # another run on this machine is writing it
        ("other.example.org.42.cccccccccccc", 0, True),  # on another machine, written to a moment ago
        ("other.example.org.43.dddddddddddd", 2, False),  # on another machine, abandoned
        ("0123456789ab", 2, False),  # named before names said who writes them, abandoned
        ("fedcba987654", 0, True),  # the same, but fresh
    ]
    for middle, hours, _ in parts:
        part = target.parent / f".{target.name}.{middle}.part"
        part.write_bytes(b"half a file")
        written = time.time() - hours * 3600
        os.utime(part, (written, written))

    summary = batch.run(src, dst, client=client)
    assert summary.encoded == len(GOOD) and target.exists()
    for middle, _, stays in parts:
        assert (target.parent / f".{target.name}.{middle}.part").exists() == stays, middle
    check_failures(summary, src)


def test_a_source_deleted_mid_run_is_missing(tmp_path, cluster, monkeypatch):
    _, client = cluster
    src, dst = tmp_path / "src", tmp_path / "dst"
    make_tree(src)
    listed = batch.find_jobs

    def then_deleted(*args):
        found = listed(*args)
        os.unlink(src / "album1/01.wav")  # after the listing, before its task runs
        return found

    monkeypatch.setattr(batch, "find_jobs", then_deleted)
    summary = batch.run(src, dst, client=client)
    reasons = {os.path.relpath(o.source, src): o.message for o in summary.failed}
    assert reasons["album1/01.wav"] == "no such file"
    assert summary.encoded == len(GOOD) - 1 and not target_of(dst, "album1/01.wav").exists()


def run_batch(*arguments, **options):
    """python3 -m quartet.batch: its exit status, standard output and error."""
    done = subprocess.run([sys.executable, "-m", "quartet.batch", *map(str, arguments)], capture_output=True,
                          text=True, timeout=120, **options)
    return done.returncode, done.stdout, done.stderr


def write_tone(path, frames, seed=0, rate=44100):
    path.parent.mkdir(parents=True, exist_ok=True)
    soundfile.write(path, tone(frames, 2, seed=seed), rate, subtype="PCM_16")


def test_outputs_are_kept_only_when_made_alike(tmp_path, cluster):
    """A run keeps an output made from the same source, as it is now, with the
    same options; it redoes the others and says why."""
    local, _ = cluster
    src, dst = tmp_path / "src", tmp_path / "dst"
    names = ["a.wav", "b.wav", "c.wav"]
    for index, name in enumerate(names):
        write_tone(src / name, 3000 + 1000 * index, seed=index)

    def run(*options):
        code, out, err = run_batch(src, dst, "--scheduler", local.scheduler_address, *options)
        assert code == 0, err
        return out.strip().removeprefix("quartet.batch: ").split(";")[0]

    def stamps():
        return {name: target_of(dst, name).stat().st_mtime_ns for name in names}

    assert run() == "3 encoded, 0 kept (same source and options), 0 failed"
    first = stamps()
    assert run() == "0 encoded, 3 kept (same source and options), 0 failed"
    assert stamps() == first
    assert run("-b", "94") == "3 encoded (3 redone: 3 made with other options), 0 kept (same source and options), 0 failed"
    assert all(quartet.info(target_of(dst, name)).tags == record(src, name, 94) for name in names)
    assert quartet.info(target_of(dst, "a.wav")).bitrate == 94

    write_tone(src / "a.wav", 3000, seed=7)  # new content
    touched = time.time() - 100
    os.utime(src / "b.wav", (touched, touched))  # only touched, or copied back from a backup
    target_of(dst, "c.wav").write_bytes(b"made by something else")
    assert run("-b", "94") == ("3 encoded (3 redone: 2 from a changed source, 1 without a record of how it was made), "
                               "0 kept (same source and options), 0 failed")
    assert all(quartet.info(target_of(dst, name)).tags == record(src, name, 94) for name in names)
    old = (src / "c.wav").stat().st_mtime - 10
    os.utime(target_of(dst, "c.wav"), (old, old))  # older than its source
    assert run("-b", "94") == ("1 encoded (1 redone: 1 from a changed source), 2 kept (same source and options), "
                               "0 failed")
    assert run("-b", "94", "--force") == "3 encoded (3 redone: 3 forced), 0 kept (same source and options), 0 failed"


def flac_comments(path):
    """The comments of a FLAC file's comment block, read here, and where the block is."""
    data = path.read_bytes()
    at = 4
    while True:
        last, kind, length = data[at] & 0x80, data[at] & 0x7F, int.from_bytes(data[at + 1:at + 4], "big")
        if kind == 4:
            vendor = int.from_bytes(data[at + 4:at + 8], "little")
            place, count = at + 8 + vendor, int.from_bytes(data[at + 8 + vendor:at + 12 + vendor], "little")
            comments, place = [], place + 4
            for _ in range(count):
                size = int.from_bytes(data[place:place + 4], "little")
                comments.append(data[place + 4:place + 4 + size].decode())
                place += 4 + size
            return comments, at, length, data[at + 8:at + 8 + vendor]
        assert not last, "no comment block"
        at += 4 + length


def write_flac_comments(path, comments):
    """The FLAC file at `path` with its comment block holding `comments`, as FLAC tools write them."""
    data = path.read_bytes()
    _, at, length, vendor = flac_comments(path)
    body = len(vendor).to_bytes(4, "little") + vendor + len(comments).to_bytes(4, "little")
    for comment in comments:
        body += len(comment.encode()).to_bytes(4, "little") + comment.encode()
    header = bytes([(data[at] & 0x80) | 4]) + len(body).to_bytes(3, "big")
    path.write_bytes(data[:at] + header + body + data[at + 4 + length:])


def test_every_tag_the_tool_keeps_goes_through(tmp_path, cluster):
    """A FLAC's seven standard and two custom tags: all nine in the coded file,
    as the tool keeps them, and all nine in the FLAC the tool decodes it to."""
    local, _ = cluster
    src, dst = tmp_path / "src", tmp_path / "dst"
    standard = {"title": "Tune", "artist": "The Band", "album": "Record", "date": "2021-05-04",
                "tracknumber": "3", "genre": "Jazz", "comment": "live take"}
    custom = {"mood": "calm", "albumartist": "Various"}
    src.mkdir()
    soundfile.write(src / "nine.flac", tone(5000), 44100, subtype="PCM_16")
    write_flac_comments(src / "nine.flac", [f"{name}={value}" for name, value in {**standard, **custom}.items()])
    code, _, err = run_batch(src, dst, "--scheduler", local.scheduler_address)
    assert code == 0, err
    assert quartet.info(target_of(dst, "nine.flac")).tags == {**standard, **custom, **record(src, "nine.flac")}
    tool = os.environ.get("QUARTET_TOOL")
    if not tool:
        pytest.skip("no tool to compare with")
    subprocess.run([tool, "encode", "-q", src / "nine.flac", "-o", tmp_path / "tool.qrt"], check=True)
    assert quartet.info(tmp_path / "tool.qrt").tags == {**standard, **custom}
    subprocess.run([tool, "decode", "-q", target_of(dst, "nine.flac"), "-o", tmp_path / "back.flac"], check=True)
    assert flac_comments(tmp_path / "back.flac")[0] == [f"{name}={value}" for name, value in
                                                        quartet.info(target_of(dst, "nine.flac")).tags.items()]


def shrink_while_read(path, frames):
    """Run on every worker: the first read of `path` cuts it to `frames` sample
    frames, as a file truncated under a running job."""
    import soundfile as patched

    original = patched.SoundFile.read
    if getattr(original, "shrinks", None):
        original = original.shrinks

    def read(self, *args, **kwargs):
        name = self.name if isinstance(self.name, str) else os.readlink(f"/proc/self/fd/{self.name}")
        result = original(self, *args, **kwargs)
        if os.path.realpath(name) == path and os.path.getsize(path) > 44 + 4 * frames:
            os.truncate(path, 44 + 4 * frames)  # 16-bit stereo after a plain header
        return result

    read.shrinks = original
    patched.SoundFile.read = read if path else original


def test_a_source_that_shrinks_while_read_fails(tmp_path, cluster):
    """Not padded with a repeated block: the task fails as the tool does, and leaves no file."""
    local, client = cluster
    src, dst = tmp_path / "src", tmp_path / "dst"
    write_tone(src / "shrinks.wav", 3 * batch.BLOCK_FRAMES)
    write_tone(src / "whole.wav", 3000)
    client.run(shrink_while_read, os.path.realpath(src / "shrinks.wav"), 1000)
    try:
        code, out, err = run_batch(src, dst, "--scheduler", local.scheduler_address)
    finally:
        client.run(shrink_while_read, "", 0)
    assert code == 1
    assert f"quartet.batch: {src / 'shrinks.wav'}: the stream ends early\n" in err
    assert "1 encoded, 0 kept (same source and options), 1 failed" in out
    assert sorted(os.listdir(dst)) == ["whole.qrt"]


def test_a_full_or_read_only_destination_is_named(tmp_path):
    """The destination's path and the cause, not the source's, and no temporary file left."""
    if shutil.which("unshare") is None or subprocess.run(["unshare", "-rm", "true"]).returncode != 0:
        pytest.skip("no mount namespaces here")
    src, dst = tmp_path / "src", tmp_path / "dst"
    write_tone(src / "big.wav", 10 * 44100)  # far more than 64 KiB coded
    write_tone(src / "ro/small.wav", 1000)
    dst.mkdir()
    script = ('mount -t tmpfs -o size=64k tmpfs "$1" && mkdir "$1/ro" && mount -t tmpfs -o ro tmpfs "$1/ro" && '
              f'{sys.executable} -m quartet.batch "$2" "$1" -j 1; echo "status $?"; find "$1" -name "*.part"')
    done = subprocess.run(["unshare", "-rm", "sh", "-c", script, "sh", str(dst), str(src)], capture_output=True,
                          text=True, timeout=120)
    assert done.stdout.endswith("status 1\n"), done.stderr  # and no temporary file found
    assert f"quartet.batch: {dst / 'big.qrt'}: write failed: No space left on device\n" in done.stderr
    assert f"quartet.batch: {dst / 'ro/small.qrt'}: cannot create: Read-only file system\n" in done.stderr


def test_jobs_mirror_the_tree(tmp_path):
    src = tmp_path / "src"
    make_tree(src)
    jobs, clashes = batch.find_jobs(str(src), "/out")
    relative = {os.path.relpath(job.source, src): job.target for job in jobs}
    expected = {name: "/out/" + os.path.splitext(name)[0] + ".qrt" for name in list(GOOD) + list(BAD)}
    del expected["bad/clash.wav"]
    assert relative == expected
    assert [os.path.relpath(c.source, src) for c in clashes] == ["bad/clash.wav"]


def test_options_are_checked_before_any_work(tmp_path, capsys):
    assert batch.main([str(tmp_path), str(tmp_path / "out"), "--bitrate", "128"]) == 2
    assert "invalid bit rate '128'" in capsys.readouterr().err
    assert batch.main([str(tmp_path), str(tmp_path / "out"), "-j", "0"]) == 2
    assert "invalid worker count 0; give 1 or more" in capsys.readouterr().err
    assert batch.main([str(tmp_path / "missing"), str(tmp_path / "out")]) == 2
    assert not (tmp_path / "out").exists()


def start_batch(*arguments, **options):
    """python3 -m quartet.batch in a process group of its own, as a terminal
    starts a command: Ctrl-C there signals the whole group."""
    return subprocess.Popen([sys.executable, "-m", "quartet.batch", *map(str, arguments)], text=True,
                            start_new_session=True, **options)


def write_slow_tree(src):
    """A short file, then one that takes seconds to code (20 minutes at 8 kHz,
    resampled to 44100 Hz): the job is midway through the second when the
    first is done."""
    src.mkdir(parents=True)
    t = np.arange(20 * 60 * 8000) / 8000
    samples = np.round(0.3 * np.sin(2 * np.pi * 440 * t) * 32767).astype(np.int16)
    soundfile.write(src / "a.wav", samples[:8000], 8000)
    soundfile.write(src / "b.wav", samples, 8000)


@pytest.mark.parametrize("where", ["local", "scheduler"])
def test_ctrl_c_ends_with_one_line_and_a_rerun_resumes(tmp_path, cluster, where):
    """Interrupted midway through a file: one line with the count, ended by
    SIGINT as the shell expects of a command, no partial file left, and a
    second run codes only what is missing. The dashboard's address comes
    first, and on the LocalCluster it answers."""
    local, _ = cluster
    src, dst = tmp_path / "src", tmp_path / "dst"
    write_slow_tree(src)
    arguments = [src, dst, "-j", "1"] if where == "local" else [src, dst, "--scheduler", local.scheduler_address]
    job = start_batch(*arguments, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        first = job.stderr.readline()
        assert first.startswith("quartet.batch: dashboard at http://127.0.0.1:"), first
        if where == "local":  # the test's cluster serves no pages
            with urllib.request.urlopen(first.split()[3], timeout=30) as page:
                assert page.status == 200
        wait_for(dst / "a.qrt")
        os.killpg(job.pid, signal.SIGINT)
        out, err = job.communicate(timeout=60)
    finally:
        if job.poll() is None:
            os.killpg(job.pid, signal.SIGKILL)
    assert job.returncode == -signal.SIGINT, err
    assert (out, err) == ("", "quartet.batch: interrupted: 1 encoded; run again to resume\n")
    assert sorted(os.listdir(dst)) == ["a.qrt"]  # the file being written is gone

    code, out, err = run_batch(*arguments)
    assert code == 0, err
    assert "1 encoded, 1 kept (same source and options), 0 failed" in out
    assert sorted(os.listdir(dst)) == ["a.qrt", "b.qrt"]
    assert quartet.info(dst / "b.qrt").length == 20 * 60 * 44100


@pytest.mark.parametrize("where", ["local", "scheduler"])
def test_a_terminal_shows_distributed_progress_bar(tmp_path, cluster, where):
    """On a terminal, distributed's bar runs to 100 % and is cleared before the summary."""
    local, _ = cluster
    src, dst = tmp_path / "src", tmp_path / "dst"
    for index in range(6):
        write_tone(src / f"{index}.wav", 20000, seed=index)
    terminal, side = os.openpty()
    arguments = ["-j", "2"] if where == "local" else ["--scheduler", local.scheduler_address]
    job = start_batch(src, dst, *arguments, stdout=side, stderr=subprocess.PIPE)
    os.close(side)
    shown = b""
    while True:
        try:
            chunk = os.read(terminal, 4096)
        except OSError:  # the job closed the terminal's other side
            break
        if not chunk:
            break
        shown += chunk
    os.close(terminal)
    err = job.stderr.read()
    assert job.wait(60) == 0, err
    bar, summary = shown.decode().rsplit("\x1b[2K\r", 1)
    assert "] | 100% Completed |" in bar
    assert summary.startswith("quartet.batch: 6 encoded, 0 kept (same source and options), 0 failed;")


def test_tasks_take_neighbouring_files_and_end_small(tmp_path):
    """Every file in exactly one task, in order; none past TASK_BYTES but a
    file that is larger itself; the last tasks a single file each."""
    sizes = [1 << 20] * 200 + [3 * batch.TASK_BYTES] + [1 << 20] * 100 + [0]
    jobs = []
    for index, size in enumerate(sizes):
        path = tmp_path / f"{index:03d}.wav"
        with open(path, "wb") as file:
            file.truncate(size)
        jobs.append(batch.Job(str(path), str(path) + ".qrt"))
    for threads in (1, 3, 8):
        groups = batch.group_jobs(jobs, threads)
        assert [job for group in groups for job in group] == jobs
        for group in groups:
            total = sum(os.path.getsize(job.source) for job in group)
            assert len(group) == 1 or total - os.path.getsize(group[-1].source) < batch.TASK_BYTES, threads
        assert [len(group) for group in groups[-threads:]] == [1] * threads
        assert len(groups) < len(jobs) / 2  # most tasks take several
