"""Test material for the quality benchmark, synthesised reproducibly.

Every signal is 44100 Hz, 16 bit; all but one are stereo. Each generator returns the audio
(samples x channels, float in [-1, 1]) and a dict of facts the measures need: `onsets` (sample
positions of attacks whose pre-echo is measured), `stereo` (the stereo figure applies) and
`tones` (frequencies of band-limit tones whose mirror images are measured) and `probe` (a test
signal rather than programme material: left out of the programme mean).
"""
import os
import subprocess
import tempfile

import numpy as np
import soundfile as sf
from scipy import signal as sps

RATE = 44100


def db(level):
    return 10 ** (level / 20)


def seconds(n):
    return int(round(n * RATE))


def times(n):
    return np.arange(n) / RATE


def pan(x, position):
    """Constant-power pan; position -1 is left, +1 right."""
    a = (position + 1) * np.pi / 4
    return np.stack([x * np.cos(a), x * np.sin(a)], axis=1)


def set_rms(x, level):
    return x * db(level) / np.sqrt(np.mean(x ** 2))


def bandpass(x, lo, hi, order=4):
    """Causal, so nothing of a burst leaks before its start."""
    sos = sps.butter(order, [lo, hi], btype="bandpass", fs=RATE, output="sos")
    return sps.sosfilt(sos, x)


def highpass(x, lo, order=4):
    return sps.sosfilt(sps.butter(order, lo, btype="highpass", fs=RATE, output="sos"), x)


def place(out, x, at):
    """Adds x (1-D or samples x channels) into out from sample `at`, cut at the end."""
    n = min(len(x), len(out) - at)
    if n > 0:
        out[at:at + n] += x[:n] if x.ndim == out.ndim else x[:n, None]


def pink(rng, n):
    """Noise with a 1/f power spectrum, unit RMS."""
    spectrum = np.fft.rfft(rng.standard_normal(n))
    f = np.fft.rfftfreq(n, 1 / RATE)
    spectrum[1:] /= np.sqrt(f[1:])
    spectrum[0] = 0
    x = np.fft.irfft(spectrum, n)
    return x / np.sqrt(np.mean(x ** 2))


def harmonic_tone(rng, freq, n, fmax=12000.0, slope=1.0, vibrato=(0.0, 0.0), formant=None):
    """Sum of harmonics k*f(t) with amplitude k^-slope; vibrato = (rate Hz, depth as a fraction)."""
    t = times(n)
    rate, depth = vibrato
    phase0 = rng.uniform(0, 2 * np.pi)
    inst = freq * (1 + depth * np.sin(2 * np.pi * rate * t + phase0))
    phase = 2 * np.pi * np.cumsum(inst) / RATE
    x = np.zeros(n)
    for k in range(1, int(fmax / freq) + 1):
        amp = k ** -slope
        if formant is not None:
            fc, width, gain = formant
            amp *= 1 + gain * np.exp(-(((k * freq) - fc) / width) ** 2)
        x += amp * np.sin(k * phase + rng.uniform(0, 2 * np.pi))
    return x


def envelope(n, attack, release):
    """Linear fade in and out over the given seconds."""
    e = np.ones(n)
    a, r = seconds(attack), seconds(release)
    e[:a] = np.linspace(0, 1, a)
    e[n - r:] = np.linspace(1, 0, r)
    return e


def hand_drum(rng, velocity):
    """A struck membrane: falling low mode, a few higher modes and a noisy slap; starts at full level."""
    n = seconds(0.35)
    t = times(n)
    f = 150 + 70 * np.exp(-t / 0.02)
    x = np.sin(2 * np.pi * np.cumsum(f) / RATE + np.pi / 2) * np.exp(-t / 0.09)
    for fm, amp, tau in ((415, 0.5, 0.05), (1130, 0.35, 0.03), (2650, 0.25, 0.02), (4100, 0.15, 0.012)):
        x += amp * np.sin(2 * np.pi * fm * t + rng.uniform(0, 2 * np.pi)) * np.exp(-t / tau)
    x += 1.2 * bandpass(rng.standard_normal(n), 1200, 9000) * np.exp(-t / 0.012)
    return velocity * x / np.max(np.abs(x))


def castanet_click(rng):
    n = seconds(0.03)
    t = times(n)
    x = bandpass(rng.standard_normal(n), 1500, 12000) * np.exp(-t / 0.0025)
    x += 0.6 * np.sin(2 * np.pi * rng.uniform(2100, 2600) * t) * np.exp(-t / 0.004)
    return x / np.max(np.abs(x))


def pluck(rng, freq, dur=0.8):
    """A plucked string: harmonics that decay faster the higher they are."""
    n = seconds(dur)
    t = times(n)
    x = np.zeros(n)
    for k in range(1, int(11000 / freq) + 1):
        x += k ** -1.1 * np.sin(2 * np.pi * k * freq * t + rng.uniform(0, 2 * np.pi)) \
            * np.exp(-t * (2.5 + 0.9 * k))
    return x / np.max(np.abs(x))


BELL_PARTIALS = (0.5, 1.0, 1.19, 1.5, 2.0, 2.5, 2.67, 3.0, 4.0, 5.33, 6.67, 8.0, 10.7, 13.3)


def bell(rng, fund, dur):
    """Inharmonic partials with decays shorter for higher ones, each a slowly beating pair."""
    n = seconds(dur)
    t = times(n)
    x = np.zeros(n)
    for i, ratio in enumerate(BELL_PARTIALS):
        f = fund * ratio
        if f > 15000:
            break
        tau = 3.0 * (fund / f) ** 0.7
        beat = 1 + 0.3 * np.cos(2 * np.pi * rng.uniform(0.3, 2.0) * t)
        x += (i + 1) ** -0.5 * np.sin(2 * np.pi * f * t + rng.uniform(0, 2 * np.pi)) * np.exp(-t / tau) * beat
    x += 0.3 * bandpass(rng.standard_normal(n), 2000, 10000) * np.exp(-t / 0.004)
    return x / np.max(np.abs(x))


def bass_tone(rng, n):
    return harmonic_tone(rng, 65.4, n, fmax=8000, slope=1.2) + 0.7 * harmonic_tone(rng, 98.0, n, fmax=8000, slope=1.2)


def organ_chord(rng, n):
    return sum(harmonic_tone(rng, f, n, fmax=8000, slope=2.0) for f in (130.81, 164.81, 196.0))


def drum_over(background, level):
    """Hand-drum hits at irregular times over a sustained background at `level` dBFS RMS."""
    def make(rng):
        n = seconds(8)
        out = np.stack([set_rms(background(rng, n), level)] * 2, axis=1)
        onsets, at = [], seconds(0.7)
        while at < n - seconds(0.4):
            onsets.append(at)
            place(out, pan(hand_drum(rng, db(-3) * rng.uniform(0.7, 1.0)), -0.2), at)
            at += seconds(rng.uniform(0.45, 0.7)) + int(rng.integers(0, 512))
        return out, {"onsets": onsets}
    return make


def castanets(rng):
    n = seconds(7)
    out = db(-72) * np.stack([pink(rng, n), pink(rng, n)], axis=1)
    at = seconds(0.3)
    while at < n - seconds(0.5):
        for _ in range(int(rng.integers(2, 6))):
            place(out, pan(db(-4) * rng.uniform(0.5, 1.0) * castanet_click(rng), rng.uniform(-0.4, 0.4)), at)
            at += seconds(rng.uniform(0.025, 0.07))
        at += seconds(rng.uniform(0.25, 0.6))
    return out, {}


def lead_in_clicks(rng):
    """Strokes after digital silence, each led in by a faint high scrape (a few ms, 25-45 dB under
    the stroke) as a struck or plucked sound often is: the gain point belongs before the stroke,
    not before the scrape."""
    n = seconds(7)
    out = np.zeros((n, 2))
    onsets = []
    at = seconds(0.3)
    while at < n - seconds(0.5):
        for _ in range(int(rng.integers(1, 4))):
            lead = seconds(rng.uniform(0.003, 0.012))
            scrape = highpass(rng.standard_normal(lead), 5000) * np.linspace(0.3, 1.0, lead)
            scrape *= db(-rng.uniform(25, 45)) / np.max(np.abs(scrape))
            level = db(-3) * rng.uniform(0.5, 1.0)
            position = rng.uniform(-0.4, 0.4)
            place(out, pan(level * scrape, position), at)
            place(out, pan(level * castanet_click(rng), position), at + lead)
            onsets.append(at + lead)
            at += lead + seconds(rng.uniform(0.04, 0.09))
        at += seconds(rng.uniform(0.25, 0.6))
    return out, {"onsets": onsets, "stereo": True}


def bells(rng):
    n = seconds(9)
    out = np.zeros((n, 2))
    for i, fund in enumerate((440.0, 523.25, 659.25, 392.0, 587.33, 349.23)):
        place(out, pan(db(-8) * bell(rng, fund, 4.0), (-0.5, 0.4, -0.1, 0.6, -0.7, 0.2)[i]), seconds(0.2 + 1.4 * i))
    return out, {}


def strings_voices(rng, n, chords, positions, vibrato=True):
    """Sustained bowed voices; each chord holds for an equal share of n."""
    out = np.zeros((n, 2))
    part = n // len(chords)
    for c, chord in enumerate(chords):
        for v, freq in enumerate(chord):
            m = part + seconds(0.3) if c < len(chords) - 1 else n - c * part
            vib = (rng.uniform(4.8, 6.2), 0.004) if vibrato else (0.0, 0.0)
            x = harmonic_tone(rng, freq, m, fmax=12000, vibrato=vib, formant=(3000, 900, 2.0))
            x *= envelope(m, 0.25, 0.3) * db(-18)
            place(out, pan(x, positions[v]), c * part)
    return out


def strings(rng):
    n = seconds(8)
    chords = ((196.0, 246.94, 293.66, 392.0), (174.61, 220.0, 261.63, 349.23))
    return strings_voices(rng, n, chords, (-0.6, -0.2, 0.2, 0.6)), {}


def music_mix_parts(rng, n):
    """A band at 120 beats per minute: kick, snare, hi-hat, bass line, pad and plucked melody."""
    beat = seconds(0.5)
    drums, tonal = np.zeros((n, 2)), np.zeros((n, 2))
    for b in range(n // beat):
        t = times(seconds(0.3))
        kick = np.sin(2 * np.pi * np.cumsum(50 + 90 * np.exp(-t / 0.03)) / RATE) * np.exp(-t / 0.12)
        if b % 2 == 0:
            place(drums, pan(db(-6) * kick, 0.0), b * beat)
        else:
            sn = bandpass(rng.standard_normal(len(t)), 200, 9000) * np.exp(-t / 0.07)
            sn += 0.5 * np.sin(2 * np.pi * 190 * t) * np.exp(-t / 0.05)
            place(drums, pan(db(-9) * sn / np.max(np.abs(sn)), 0.1), b * beat)
        for h in range(2):
            th = times(seconds(0.06))
            hat = highpass(rng.standard_normal(len(th)), 7000) * np.exp(-th / 0.015)
            place(drums, pan(db(-20) * hat / np.max(np.abs(hat)), 0.5), b * beat + h * beat // 2)
    bass_notes = (55.0, 55.0, 73.42, 82.41)
    for b in range(n // beat):
        m = beat
        x = harmonic_tone(rng, bass_notes[(b // 2) % 4], m, fmax=3000, slope=1.5) * envelope(m, 0.005, 0.05)
        place(tonal, pan(set_rms(x, -17), 0.0), b * beat)
    tonal += db(-8) * strings_voices(rng, n, ((220.0, 277.18, 329.63), (246.94, 293.66, 369.99)), (-0.7, 0.0, 0.7), vibrato=False)
    melody = (659.25, 587.33, 554.37, 493.88, 440.0, 493.88, 554.37, 659.25)
    for i in range(n // (beat // 2)):
        if rng.uniform() < 0.7:
            place(tonal, pan(db(-16) * pluck(rng, melody[i % len(melody)]), -0.4), i * beat // 2)
    return drums, tonal


def music_mix(rng):
    n = seconds(8)
    drums, tonal = music_mix_parts(rng, n)
    return drums + tonal, {"stereo": True}


def mono_of_mix(rng):
    mix, _ = music_mix(rng)
    return mix.mean(axis=1)


def exact_mono(rng):
    m = mono_of_mix(rng)
    return np.stack([m, m], axis=1), {"stereo": True}


def dithered_mono(rng):
    """Identical channels, each with its own dither at the last bit, as mono masters often are."""
    m = mono_of_mix(rng)
    dither = (rng.uniform(-0.5, 0.5, (len(m), 2)) + rng.uniform(-0.5, 0.5, (len(m), 2))) / 32768
    return m[:, None] + dither, {"stereo": True}


def near_mono(rng):
    """Mid plus a faint decorrelated ambience in the side channel, about 25 dB down."""
    m = mono_of_mix(rng)
    ir = rng.standard_normal(seconds(0.04)) * np.exp(-times(seconds(0.04)) / 0.01)
    side = sps.fftconvolve(m, ir)[:len(m)]
    side *= np.sqrt(np.mean(m ** 2) / np.mean(side ** 2)) * db(-25)
    return np.stack([m + side, m - side], axis=1), {"stereo": True}


def wide_stereo(rng):
    """Sources panned hard apart over decorrelated ambience."""
    n = seconds(8)
    left = strings_voices(rng, n, ((196.0, 293.66), (174.61, 261.63)), (-1.0, -1.0))
    right = np.zeros((n, 2))
    at = seconds(0.25)
    while at < n - seconds(1.0):
        place(right, pan(db(-12) * pluck(rng, rng.choice((523.25, 659.25, 783.99, 880.0))), 1.0), at)
        place(right, pan(db(-14) * castanet_click(rng), 0.9), at + seconds(0.125))
        at += seconds(0.25)
    amb = db(-34) * np.stack([bandpass(pink(rng, n), 100, 16000), bandpass(pink(rng, n), 100, 16000)], axis=1)
    return left + right + amb, {"stereo": True}


def quiet(rng):
    mix, _ = music_mix(rng)
    return mix * db(-40) / np.sqrt(np.mean(mix ** 2)), {}


def band_tones(freqs, level):
    def make(rng):
        n = seconds(6)
        x = sum(np.sin(2 * np.pi * f * times(n) + rng.uniform(0, 2 * np.pi)) for f in freqs)
        x = x * db(level) * envelope(n, 0.05, 0.05)
        return np.stack([x, x], axis=1), {"tones": list(freqs), "probe": True}
    return make


def run(cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def read_via_sox(cmd_out, tmp):
    """Runs a sox command that writes `tmp` and reads the result."""
    run(cmd_out)
    x, rate = sf.read(tmp, dtype="float64", always_2d=True)
    assert rate == RATE
    return x


SPEECH = ("The quick brown fox jumps over the lazy dog, and then it sleeps. "
          "She sells sea shells by the sea shore; surely the shells she sells are sea shells.")
SPEECH_B = "Peter picked a peck of pickled peppers. How many pickled peppers did Peter pick?"


def speak(text, voice, tmpdir, name):
    """Speech from espeak-ng, brought to 44100 Hz with sox."""
    raw, out = os.path.join(tmpdir, name + "-raw.wav"), os.path.join(tmpdir, name + ".wav")
    run(["espeak-ng", "-v", voice, "-s", "150", "-w", raw, text])
    return read_via_sox(["sox", "-R", raw, "-r", str(RATE), "-b", "16", out, "rate", "-v"], out)[:, 0]


def speech_mono(rng):
    with tempfile.TemporaryDirectory() as d:
        x = speak(SPEECH, "en-us", d, "a")
    x = x[:seconds(10)]
    return (set_rms(x, -20) * envelope(len(x), 0.01, 0.05))[:, None], {}


def speech_stereo(rng):
    """Two voices, panned apart, the second entering while the first speaks."""
    with tempfile.TemporaryDirectory() as d:
        a = set_rms(speak(SPEECH_B, "en-gb", d, "a"), -22)
        b = set_rms(speak(SPEECH_B, "en-us+f3", d, "b"), -22)
    n = min(seconds(9), max(len(a), len(b) + seconds(1.5)))
    out = np.zeros((n, 2))
    place(out, pan(a, -0.5), 0)
    place(out, pan(b, 0.6), seconds(1.5))
    return out, {"stereo": True}


def pink_noise(rng):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "pink.wav")
        x = read_via_sox(["sox", "-R", "-n", "-r", str(RATE), "-b", "16", "-c", "2", path,
                          "synth", "8", "pinknoise", "gain", "-n", "-14"], path)
    return x, {"probe": True}


def dc_offset(rng):
    """A chord on a DC offset, as a recording made through a faulty input stage
    carries one, with a little independent noise in each channel."""
    t = np.arange(seconds(6)) / RATE
    chord = db(-20) * (np.sin(2 * np.pi * 440 * t) + 0.7 * np.sin(2 * np.pi * 660 * t))
    x = (chord + db(-12))[:, None] + rng.normal(0, 1 / 32768, (len(t), 2))
    return x, {}


# name: (generator, seed)
SIGNALS = {
    "drum_bass_-30": (drum_over(bass_tone, -30), 1),
    "drum_bass_-20": (drum_over(bass_tone, -20), 2),
    "drum_bass_-9": (drum_over(bass_tone, -9), 3),
    "drum_organ_-20": (drum_over(organ_chord, -20), 14),
    "castanets": (castanets, 4),
    "lead_in_clicks": (lead_in_clicks, 16),
    "speech_mono": (speech_mono, 5),
    "speech_stereo": (speech_stereo, 6),
    "bells": (bells, 7),
    "strings": (strings, 8),
    "exact_mono": (exact_mono, 9),
    "dithered_mono": (dithered_mono, 9),
    "near_mono": (near_mono, 9),
    "wide_stereo": (wide_stereo, 10),
    "quiet_-40": (quiet, 9),
    "tones_9k": (band_tones((9000.0, 9250.0, 9500.0), -16), 11),
    "tone_16k2": (band_tones((16200.0,), -10), 12),
    "pink_noise": (pink_noise, 13),
    "music_mix": (music_mix, 9),
    "dc_offset": (dc_offset, 15),
}


def make(name):
    """The audio, quantised to 16 bit and kept below full scale, and its facts."""
    gen, seed = SIGNALS[name]
    x, facts = gen(np.random.default_rng(seed))
    peak = np.max(np.abs(x))
    if peak > db(-0.5):
        x = x * db(-0.5) / peak
    return np.round(np.clip(x, -1, 1) * 32767) / 32768, facts


def write(name, path):
    x, facts = make(name)
    sf.write(path, x, RATE, subtype="PCM_16")
    return facts
