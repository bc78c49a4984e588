#!/usr/bin/python3
"""Quality benchmark: every signal through each encoder strategy at each rate, measured.

    bench/quality/run.py [BUILD_DIR] [--json FILE] [--jobs N] [--rates 33,66,132,292]
                         [--signals a,b] [--material synthetic|recordings|all] [--recordings DIR]
                         [--stereo MODE] [--peers lame,opus|none] [--no-odg]
                         [--decode-cpu-mask MASK] [--keep] [--no-speed]

BUILD_DIR (default: build) holds the tool (tools/quartet); the signals are made once and cached in
BUILD_DIR/bench-quality/. The recordings are clips that fetch_recordings.sh takes from Debian
packages into BUILD_DIR/bench-quality/recordings/ (or --recordings DIR). The masking measure is read from $QUARTET_NMR (default:
../shared/quality/nmr.py beside the repository), the Objective Difference Grade from $QUARTET_ODG
(default: odg.py beside it). The peers (lame, opusenc) are measured at the nearest rates when
installed. Needs sox, espeak-ng and python3-numpy, python3-scipy, python3-soundfile.
"""
import argparse
import hashlib
import importlib.util
import json
import os
import shutil
import subprocess
import sys
import time
from multiprocessing import Pool

os.environ.setdefault("OMP_NUM_THREADS", "1")  # one core per worker

import numpy as np
import soundfile as sf

sys.dont_write_bytecode = True  # keep the source folder clean
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import figures  # noqa: E402
import peers  # noqa: E402
import report  # noqa: E402
import signals  # noqa: E402

REPO = os.path.dirname(os.path.dirname(HERE))
DEFAULT_NMR = os.path.join(os.path.dirname(REPO), "shared", "quality", "nmr.py")
DEFAULT_ODG = os.path.join(os.path.dirname(REPO), "shared", "quality", "odg.py")
STRATEGIES = ("reference", "perceptual")
DEFAULT_STRATEGY = "default"   # the tool without --encoder
SPEED_RATE = 132
SPEED_RUNS = 3
MIN_CORRELATION = 0.2
MATERIALS = ("synthetic", "recordings", "all")
HEADINGS = {"synthetic": "Synthetic signals",
            "recordings": "Recordings: clips from Debian packages (the manifest beside them says which)"}
FETCH = os.path.join("bench", "quality", "fetch_recordings.sh")


_measures = {}


def load_measure(name, variable, default):
    """A measure from ../shared/quality (or the file `variable` names), imported once per process."""
    if name in _measures:
        return _measures[name]
    path = os.environ.get(variable, default)
    if not os.path.isfile(path):
        sys.exit(f"the measure {name} is missing: {path} (set {variable} to the path of {name}.py)")
    # odg.py imports nmr.py from its own folder
    sys.path.insert(0, os.path.dirname(path))
    found = importlib.util.spec_from_file_location(name, path)
    mod = importlib.util.module_from_spec(found)
    found.loader.exec_module(mod)
    _measures[name] = mod
    return mod


def load_nmr():
    return load_measure("nmr", "QUARTET_NMR", DEFAULT_NMR)


def load_odg():
    return load_measure("odg", "QUARTET_ODG", DEFAULT_ODG)


def run_tool(cmd):
    return subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)


def encoder_args(strategy):
    return [] if strategy == DEFAULT_STRATEGY else ["--encoder", strategy]


def detect_strategies(tool, work):
    """Both strategies if the tool takes --encoder; else only its default encoder."""
    probe = os.path.join(work, "probe.wav")
    sf.write(probe, np.zeros((4410, 2)), signals.RATE, subtype="PCM_16")
    ok = [s for s in STRATEGIES
          if run_tool([tool, "encode", "-q", "-f", *encoder_args(s), probe, probe + ".qrt"]).returncode == 0]
    if ok:
        return ok
    print("note: the tool does not take --encoder; measuring its default encoder only\n")
    return [DEFAULT_STRATEGY]


def signal_cache(build, names):
    """Makes the signals missing from the cache; a change of the generator remakes them all."""
    folder = os.path.join(build, "bench-quality", "signals")
    with open(os.path.join(HERE, "signals.py"), "rb") as f:
        stamp = hashlib.sha256(f.read()).hexdigest()
    stamp_file = os.path.join(folder, "stamp")
    if os.path.isdir(folder) and (not os.path.exists(stamp_file) or open(stamp_file).read() != stamp):
        shutil.rmtree(folder)
    os.makedirs(folder, exist_ok=True)
    todo = [n for n in names if not os.path.exists(os.path.join(folder, n + ".json"))]
    with Pool(min(len(todo), os.cpu_count() or 1) or 1) as pool:
        pool.starmap(make_signal, [(n, folder) for n in todo])
    with open(stamp_file, "w") as f:
        f.write(stamp)
    return folder


def make_signal(name, folder):
    facts = signals.write(name, os.path.join(folder, name + ".wav"))
    with open(os.path.join(folder, name + ".json"), "w") as f:
        json.dump(facts, f)


def signal_facts(folder, name):
    with open(os.path.join(folder, name + ".json")) as f:
        return json.load(f)


def code_quartet(tool, src, stem, strategy, rate, stereo_mode, decode_mask):
    """Round trip through the tool: the decoded file and the stream's size."""
    stereo_args = ["--stereo", stereo_mode] if stereo_mode else []
    encode = [tool, "encode", "-q", "-f", "-b", str(rate), *stereo_args, *encoder_args(strategy), src, stem + ".qrt"]
    decode = [tool, "decode", "-q", "-f", stem + ".qrt", stem + ".wav"]
    env = dict(os.environ, QUARTET_CPU_MASK=decode_mask) if decode_mask else None
    for cmd, cmd_env in ((encode, None), (decode, env)):
        p = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=cmd_env)
        if p.returncode != 0:
            raise RuntimeError(f"{os.path.basename(cmd[0])} {cmd[1]}: {p.stderr.strip()}")
    size = os.path.getsize(stem + ".qrt")
    os.remove(stem + ".qrt")
    return stem + ".wav", size, rate


def code_and_measure(job):
    """Encodes and decodes one signal at one rate with one strategy (or peer) and measures the
    result."""
    tool, folder, out, name, strategy, rate, stereo_mode, keep, with_odg, decode_mask = job
    src = os.path.join(folder, name + ".wav")
    stem = os.path.join(out, f"{name}-{strategy}-{rate}")
    ref, sr = sf.read(src, dtype="float64", always_2d=True)
    try:
        if strategy in peers.PEERS:
            decoded, size, used = peers.code(strategy, src, stem, rate, ref.shape[1], sr)
        else:
            decoded, size, used = code_quartet(tool, src, stem, strategy, rate, stereo_mode, decode_mask)
    except RuntimeError as e:
        return {"error": str(e)}
    facts = signal_facts(folder, name)
    test, _ = sf.read(decoded, dtype="float64", always_2d=True)
    m = load_nmr().measure(ref, test, sr)
    # the tool removes the coding delay; a lag found on audio that did not come through is noise
    lag = m["lag"] if m["correlation"] >= MIN_CORRELATION else 0
    res = {"nmr_db": m["nmr_db"], "nmr_p95_db": m["nmr_p95_db"], "snr_db": m["snr_db"], "lag": lag,
           "bandwidth_hz": m["bandwidth_hz"], "bandwidth_ref_hz": m["bandwidth_ref_hz"],
           "disturbed": m["disturbed"], "bytes": size, "rate_kbps": used}
    if with_odg:
        try:
            res["odg"] = load_odg().odg(src, decoded)["odg"]
        except (RuntimeError, subprocess.CalledProcessError) as e:
            res["odg_error"] = str(e)[-300:]
    if facts.get("onsets"):
        res["pre_echo"] = figures.pre_echo(ref, test, lag, facts["onsets"], sr)
    if facts.get("stereo"):
        res["stereo"] = figures.stereo(ref, test, lag, sr)
    if facts.get("tones"):
        res["mirror"] = figures.mirror(ref, test, lag, facts["tones"], sr)
    if not keep:
        os.remove(decoded)
    return res


def recording_names(folder):
    """The clips fetch_recordings.sh made, in the order of its manifest."""
    try:
        with open(os.path.join(folder, "manifest.txt")) as f:
            listed = [line.split()[0] for line in f.readlines()[1:] if line.strip()]
    except OSError:
        return []
    clips = os.path.join(folder, "clips")
    return [n for n in listed
            if all(os.path.exists(os.path.join(clips, n + ext)) for ext in (".wav", ".json"))]


def fetch_hint(folder):
    script_default = os.path.join(REPO, "build", "bench-quality", "recordings")
    arg = "" if folder == script_default else " " + folder
    return f"no recordings in {folder}; fetch them (about 180 MB of Debian packages) with: {FETCH}{arg}"


def encode_speed(tool, folder, names, strategies, peer_names, work):
    """x real time of the whole encode process at 132 kbit/s, on the stereo signals joined
    into one file; best of a few runs, one at a time. The peers with their default settings."""
    parts = []
    for n in names:
        x, _ = sf.read(os.path.join(folder, n + ".wav"), dtype="int16", always_2d=True)
        if x.shape[1] == 2:
            parts.append(x)
    if not parts:
        return {}
    joined = np.concatenate(parts)
    path = os.path.join(work, "speed.wav")
    sf.write(path, joined, signals.RATE, subtype="PCM_16")
    seconds = len(joined) / signals.RATE
    speed = {}
    commands = {s: [tool, "encode", "-q", "-f", "-b", str(SPEED_RATE), *encoder_args(s), path, path + ".qrt"]
                for s in strategies}
    commands.update({f"{p} (default)": peers.DEFAULT_ENCODE[p](path, path) for p in peer_names})
    for s, cmd in commands.items():
        best = None
        for _ in range(SPEED_RUNS):
            t0 = time.perf_counter()
            p = run_tool(cmd)
            dt = time.perf_counter() - t0
            if p.returncode != 0:
                best = None
                break
            best = dt if best is None else min(best, dt)
        speed[s] = {"seconds_audio": seconds, "seconds_wall": best,
                    "x_real_time": seconds / best if best else None}
    return speed


def parse_args():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("build", nargs="?", default=os.path.join(REPO, "build"), help="build directory")
    ap.add_argument("--tool", help="the quartet tool (default: BUILD/tools/quartet)")
    ap.add_argument("--rates", default="33,66,132,292", help="kbit/s, comma-separated")
    ap.add_argument("--signals", help="only these signals or recordings, comma-separated")
    ap.add_argument("--material", choices=MATERIALS, default="synthetic",
                    help="the synthetic signals, the recordings or both (default: synthetic)")
    ap.add_argument("--recordings", help="the folder fetch_recordings.sh filled "
                                         "(default: BUILD/bench-quality/recordings)")
    ap.add_argument("--stereo", help="passed to encode --stereo")
    ap.add_argument("--peers", help="the other encoders measured beside quartet's, comma-separated, or none "
                                    f"(default: those of {','.join(peers.PEERS)} that are installed)")
    ap.add_argument("--no-odg", action="store_true", help="skip the Objective Difference Grade")
    ap.add_argument("--decode-cpu-mask", metavar="MASK",
                    help="QUARTET_CPU_MASK for the tool's decoding (generic: the float merge, whose "
                         "noise floor does not hide the encoder's)")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    ap.add_argument("--json", help="also write all figures to this file")
    ap.add_argument("--keep", action="store_true", help="keep the decoded files")
    ap.add_argument("--no-speed", action="store_true", help="skip the encoding speed")
    return ap.parse_args()


def materials(a, build):
    """(label, folder, names) of each set of material asked for and at hand."""
    wanted = a.signals.split(",") if a.signals else None
    synthetic = list(signals.SIGNALS) if a.material in ("synthetic", "all") else []
    recorded = []
    folder = os.path.abspath(a.recordings or os.path.join(build, "bench-quality", "recordings"))
    if a.material in ("recordings", "all"):
        recorded = recording_names(folder)
        if not recorded:
            if a.material == "recordings":
                sys.exit(fetch_hint(folder))
            print(f"note: {fetch_hint(folder)}\n")
    unknown = [n for n in wanted or () if n not in synthetic + recorded]
    if unknown:
        also = "" if recorded else " (the recordings need --material recordings or all)"
        sys.exit(f"unknown signals: {', '.join(unknown)}; known: {', '.join(synthetic + recorded)}{also}")
    synthetic, recorded = ([n for n in names if wanted is None or n in wanted] for names in (synthetic, recorded))
    out = []
    if synthetic:
        out.append(("synthetic", signal_cache(build, synthetic), synthetic))
    if recorded:
        out.append(("recordings", os.path.join(folder, "clips"), recorded))
    return out


def chosen_peers(arg):
    found = peers.available()
    if arg is None:
        return found
    if arg == "none":
        return []
    wanted = arg.split(",")
    unknown = [p for p in wanted if p not in peers.PEERS]
    if unknown:
        sys.exit(f"unknown peers: {', '.join(unknown)}; known: {', '.join(peers.PEERS)}")
    missing = [p for p in wanted if p not in found]
    if missing:
        sys.exit(f"not installed: {', '.join(missing)} (apt-get install lame opus-tools)")
    return wanted


def main():
    a = parse_args()
    build = os.path.abspath(a.build)
    tool = os.path.abspath(a.tool or os.path.join(build, "tools", "quartet"))
    if not os.access(tool, os.X_OK):
        sys.exit(f"no quartet tool at {tool}; build it first (make build) or pass --tool")
    for prog in ("sox", "espeak-ng"):
        if shutil.which(prog) is None:
            sys.exit(f"{prog} is missing: apt-get install sox espeak-ng")
    load_nmr()   # before the workers start, so that they share it
    with_odg = not a.no_odg
    if with_odg:
        load_odg().program()   # built once, before the workers ask for it
    peer_names = chosen_peers(a.peers)
    rates = [int(r) for r in a.rates.split(",")]
    work = os.path.join(build, "bench-quality")
    out = os.path.join(work, "out")
    os.makedirs(out, exist_ok=True)

    t0 = time.perf_counter()
    sets = materials(a, build)
    strategies = detect_strategies(tool, work)
    jobs = [(tool, folder, out, n, s, r, a.stereo, a.keep, with_odg, a.decode_cpu_mask)
            for _, folder, names in sets for n in names for s in strategies + peer_names for r in rates]
    with Pool(a.jobs) as pool:
        results = pool.map(code_and_measure, jobs, chunksize=1)
    table = {}
    for (_, _, _, n, s, r, *_), res in zip(jobs, results):
        table.setdefault(n, {}).setdefault(s, {})[r] = res
    # speed on the first set: the synthetic signals whenever they are measured
    speed = {} if a.no_speed or not sets else encode_speed(tool, sets[0][1], sets[0][2], strategies, peer_names, work)

    for label, folder, names in sets:
        if len(sets) > 1 or label != "synthetic":
            print(f"\n=== {HEADINGS[label]} ===")
        if label == "synthetic":
            probes = [n for n in names if signal_facts(folder, n).get("probe")]
            report.print_all(table, names, strategies, peer_names, rates, a.stereo, probes)
        else:
            report.print_recordings(table, names, strategies, peer_names, rates, a.stereo)
    report.print_peer_rates(table, peer_names, rates)
    if a.decode_cpu_mask:
        print(f"\nquartet decoded with QUARTET_CPU_MASK={a.decode_cpu_mask}")
    report.print_speed(speed)
    where = "; ".join(f"{'signals' if label == 'synthetic' else label} in {folder}" for label, folder, _ in sets)
    print(f"\n{len(jobs)} round trips in {time.perf_counter() - t0:.0f} s; {where}")
    if a.json:
        by_set = {label: {n: table[n] for n in names} for label, _, names in sets}
        figures_out = {"strategies": strategies, "peers": peer_names, "rates": rates, "stereo": a.stereo,
                       "decode_cpu_mask": a.decode_cpu_mask,
                       "results": by_set.get("synthetic", {}), "speed": speed}
        if "recordings" in by_set:
            figures_out["recordings"] = by_set["recordings"]
        with open(a.json, "w") as f:
            json.dump(figures_out, f, indent=1)


if __name__ == "__main__":
    main()
