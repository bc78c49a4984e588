"""The batch transcoder on a LocalCluster of two worker processes."""

import os
import signal
import threading
import time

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
    "bad/clash.flac": (2, "PCM_16", 44100),
}
BAD = {  # source: the reason given
    "bad/junk.wav": "not a recognised audio file",
    "bad/surround.wav": "3 channels are not supported (only 1 or 2)",
    "bad/clash.wav": "bad/clash.qrt is already the output of",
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
    (root / "bad/junk.wav").write_bytes(b"RIFF but not really")
    (root / "album2/notes.txt").write_text("not audio")
    soundfile.write(root / "album2/.hidden.wav", tone(100, 2), 44100)


def target_of(dst, name):
    return dst / (os.path.splitext(name)[0] + ".qrt")


def check_outputs(src, dst):
    """Every good source coded as quartet.encode codes it, with its tags; nothing else there."""
    for name in GOOD:
        samples, rate = soundfile.read(src / name, dtype="float32", always_2d=True)
        tags = TAGGED.get(name)
        assert target_of(dst, name).read_bytes() == quartet.encode(samples, rate, tags=tags), name
        assert quartet.info(target_of(dst, name)).tags == (tags or {})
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
    assert (summary.encoded, summary.skipped) == (len(GOOD), 0)
    check_failures(summary, src)
    check_outputs(src, dst)

    stamps = {p: p.stat().st_mtime_ns for p in dst.rglob("*.qrt")}
    assert batch.main([str(src), str(dst), "--scheduler", local.scheduler_address]) == 1  # the bad files again
    assert f"0 encoded, {len(GOOD)} skipped (already done), {len(BAD)} failed" in capsys.readouterr().out
    assert stamps == {p: p.stat().st_mtime_ns for p in dst.rglob("*.qrt")}


def test_a_resumed_run_keeps_finished_files_and_clears_stale_parts(tmp_path, cluster):
    _, client = cluster
    src, dst = tmp_path / "src", tmp_path / "dst"
    make_tree(src)
    done = target_of(dst, "album1/01.wav")
    done.parent.mkdir(parents=True)
    done.write_bytes(b"finished by an earlier run")
    stale = target_of(dst, "album1/02.flac")
    stale_part = stale.parent / f".{stale.name}.0123456789ab.part"  # a worker died while writing it
    stale_part.write_bytes(b"half a file")

    summary = batch.run(src, dst, client=client)
    assert (summary.encoded, summary.skipped) == (len(GOOD) - 1, 1)
    assert done.read_bytes() == b"finished by an earlier run"
    assert not stale_part.exists() and stale.exists()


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
