#!/usr/bin/python3
"""Clips of recorded material for the quality benchmark, made by fetch_recordings.sh.

    recordings.py drums KIT_DIR OUT.wav         a fixed pattern of the kit's kick, snare and hi-hat
    recordings.py over DRUMS.wav MUSIC.wav OUT.wav   the pattern laid over a music clip
    recordings.py clicks SAMPLE_DIR OUT.wav     rolls of short clicks (snaps, tabla strokes, wood)
                                                between stretches of digital silence
    recordings.py facts CLIP.wav                the facts file of a clip (CLIP.json)

Each clip is 44100 Hz, 16 bit, with a facts file beside it as the synthetic signals have:
`stereo` (the stereo figure applies) and, for the drums and clicks, `onsets` (sample positions of the hits,
whose pre-echo is measured). Everything is deterministic: the same samples give the same clip.
"""
import json
import os
import sys

import numpy as np
import soundfile as sf

sys.dont_write_bytecode = True  # keep the source folder clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from signals import RATE, db, pan  # noqa: E402

TEMPO = 96                  # beats per minute: four bars of 4/4 in 10 s
STEPS_PER_BAR = 16
BARS = 4
PEAK_DB = -1.0
ONSET_DB = -40.0            # a hit starts where its sample first comes this close to its peak
SAME_HIT = 1000             # samples: onsets of hits on one step this close count once
OVER_DRUMS_DB = 0.0         # drums against the music, RMS
CHOKE_SECONDS = 0.005       # an open hat is cut by the next hat, with this fade

# instrument: (pan -1 left .. +1 right, gain dB)
VOICES = {"kick": (0.0, 0.0), "snare": (-0.15, -2.0), "hat": (0.4, -8.0)}
# (bar, step, instrument, sample): bars counted from 0, sixteen steps each; "*" is every bar
PATTERN = (
    [("*", s, "kick", "Kick-Hard") for s in (0, 8)]
    + [("*", 10, "kick", "Kick-Soft"), (1, 7, "kick", "Kick-Soft"), (3, 14, "kick", "Kick-Med")]
    + [("*", s, "snare", "Snare-Hard") for s in (4, 12)]
    + [(1, 15, "snare", "Snare-Softest"), (3, 13, "snare", "Snare-Soft"), (3, 15, "snare", "Snare-Med")]
    + [("*", s, "hat", "HatClosed-Hard" if s % 4 == 0 else "HatClosed-Med") for s in range(0, 14, 2)]
    + [(b, 14, "hat", "HatClosed-Med") for b in (0, 1, 2)]
    + [(3, 14, "hat", "HatOpen-Med")]
)


def step_position(bar, step):
    return int(round((bar * STEPS_PER_BAR + step) * RATE * 60 / TEMPO / 4))


def hits():
    """(position, instrument, sample) of every hit, in time order."""
    out = []
    for bar, step, voice, sample in PATTERN:
        for b in range(BARS) if bar == "*" else (bar,):
            out.append((step_position(b, step), voice, sample))
    return sorted(out)


def read_mono(path):
    x, rate = sf.read(path, dtype="float64", always_2d=True)
    if rate != RATE:
        sys.exit(f"{path}: {rate} Hz, not {RATE}")
    return x.mean(axis=1)


def onset_offset(x):
    return int(np.argmax(np.abs(x) >= db(ONSET_DB) * np.max(np.abs(x))))


def choked(x, length):
    """x cut to `length` samples with a short fade, when it is longer."""
    if len(x) <= length:
        return x
    fade = min(length, int(CHOKE_SECONDS * RATE))
    x = x[:length].copy()
    x[length - fade:] *= np.linspace(1, 0, fade)
    return x


def drums(kit, out_path):
    n = step_position(BARS, 0)
    out = np.zeros((n, 2))
    samples = {}
    onsets = set()
    events = hits()
    hat_times = [at for at, voice, _ in events if voice == "hat"]
    for at, voice, name in events:
        if name not in samples:
            samples[name] = read_mono(os.path.join(kit, name + ".wav"))
        x = samples[name]
        if voice == "hat":
            later = [t for t in hat_times if t > at]
            x = choked(x, (later[0] if later else n) - at)
        position, gain = VOICES[voice]
        x = pan(x * db(gain), position)[: n - at]
        out[at:at + len(x)] += x
        onsets.add(at + onset_offset(samples[name]))
    write(out_path, out, {"stereo": True, "onsets": first_of_each(sorted(o for o in onsets if o < n))})


def first_of_each(onsets):
    """The earliest of each group of onsets that lie within SAME_HIT of each other."""
    out = []
    for o in onsets:
        if not out or o - out[-1] >= SAME_HIT:
            out.append(o)
    return out


# Sonic Pi's samples (public domain) that are one short, sharp stroke each.
CLICK_SAMPLES = ("perc_snap", "perc_snap2", "tabla_ke1", "tabla_ke2", "tabla_ke3", "tabla_te1",
                 "tabla_na_s", "elec_tick", "elec_wood")
CLICK_SEED = 23
CLICK_SECONDS = 10
CLICKS_PER_ROLL = (2, 6)        # as castanets are played: a few strokes close together
CLICK_SPACING = (0.025, 0.07)   # seconds between the strokes of a roll
ROLL_GAP = (0.25, 0.6)          # seconds of digital silence between rolls
CLICK_GAIN_DB = (-9.0, 0.0)


def clicks(sample_dir, out_path):
    rng = np.random.default_rng(CLICK_SEED)
    strokes = [read_mono(os.path.join(sample_dir, name + ".flac")) for name in CLICK_SAMPLES]
    n = CLICK_SECONDS * RATE
    out = np.zeros((n, 2))
    onsets = []
    at = int(0.2 * RATE)
    while at < n - RATE // 2:
        for _ in range(int(rng.integers(*CLICKS_PER_ROLL))):
            x = strokes[int(rng.integers(len(strokes)))]
            x = pan(x * db(rng.uniform(*CLICK_GAIN_DB)), rng.uniform(-0.5, 0.5))[: n - at]
            out[at:at + len(x)] += x
            onsets.append(at + onset_offset(x.mean(axis=1)))
            at += int(rng.uniform(*CLICK_SPACING) * RATE)
        at += int(rng.uniform(*ROLL_GAP) * RATE)
    write(out_path, out, {"stereo": True, "onsets": first_of_each(sorted(onsets))})


def over(drums_path, music_path, out_path):
    d, rate = sf.read(drums_path, dtype="float64", always_2d=True)
    m, mrate = sf.read(music_path, dtype="float64", always_2d=True)
    if rate != RATE or mrate != RATE:
        sys.exit("both clips must be 44100 Hz")
    n = min(len(d), len(m))
    d, m = d[:n], m[:n]
    gain = np.sqrt(np.mean(m ** 2) / np.mean(d ** 2)) * db(OVER_DRUMS_DB)
    facts = read_facts(drums_path)
    write(out_path, m + gain * d, {"stereo": True, "onsets": [o for o in facts["onsets"] if o < n]})


def read_facts(clip):
    with open(os.path.splitext(clip)[0] + ".json") as f:
        return json.load(f)


def write_facts(clip, facts):
    with open(os.path.splitext(clip)[0] + ".json", "w") as f:
        json.dump(facts, f)


def write(path, x, facts):
    """Brought to the peak level, quantised to 16 bit."""
    x = x * db(PEAK_DB) / np.max(np.abs(x))
    sf.write(path, np.round(x * 32767).astype(np.int16), RATE, subtype="PCM_16")
    write_facts(path, facts)


def facts(clip):
    info = sf.info(clip)
    write_facts(clip, {"stereo": info.channels == 2})


def main():
    commands = {"drums": (drums, 2), "over": (over, 3), "clicks": (clicks, 2), "facts": (facts, 1)}
    if len(sys.argv) < 2 or sys.argv[1] not in commands or len(sys.argv) != 2 + commands[sys.argv[1]][1]:
        sys.exit(__doc__)
    fn, _ = commands[sys.argv[1]]
    fn(*sys.argv[2:])


if __name__ == "__main__":
    main()
