"""Figures the masking measure does not show: pre-echo before attacks, the stereo image in
3-6 kHz, and mirror images above the coded band. All take the source and the decoded audio
(samples x channels, float) and the lag of the decoded audio (positive: late)."""
import numpy as np
from scipy import signal as sps

PRE_ECHO_BAND = (1500.0, 5500.0)
PRE_ECHO_SAMPLES = 1500
STEREO_BAND = (3000.0, 6000.0)
MIRROR_GUARD_HZ = 300.0
FLOOR_DB = -150.0


def aligned(ref, test, lag):
    r, t = (ref, test[lag:]) if lag >= 0 else (ref[-lag:], test)
    n = min(len(r), len(t))
    r, t = r[:n], t[:n]
    if r.shape[1] != t.shape[1]:
        r, t = r.mean(axis=1, keepdims=True), t.mean(axis=1, keepdims=True)
    return r, t


def ratio_db(num, den):
    if num <= 0:
        return FLOOR_DB
    if den <= 0:
        return -FLOOR_DB
    return max(FLOOR_DB, float(10 * np.log10(num / den)))


def pre_echo(ref, test, lag, onsets, rate):
    """Per onset: energy of the coding noise in the band over the samples just before the onset,
    relative to the source's own energy there, in dB. The filter is causal, so nothing of the
    attack itself reaches the window."""
    r, t = aligned(ref, test, lag)
    sos = sps.butter(6, PRE_ECHO_BAND, btype="bandpass", fs=rate, output="sos")
    noise = sps.sosfilt(sos, t - r, axis=0)
    src = sps.sosfilt(sos, r, axis=0)
    out = []
    for o in onsets:
        if PRE_ECHO_SAMPLES <= o <= len(r):
            w = slice(o - PRE_ECHO_SAMPLES, o)
            out.append(ratio_db(np.sum(noise[w] ** 2), np.sum(src[w] ** 2)))
    if not out:
        return None
    return {"median_db": float(np.median(out)), "max_db": float(np.max(out)), "per_onset_db": out}


def band_power(x, rate, band):
    power = np.abs(np.fft.rfft(x, axis=0)) ** 2
    f = np.fft.rfftfreq(len(x), 1 / rate)
    return float(np.sum(power[(f >= band[0]) & (f < band[1])]))


def side_to_mid_db(x, rate):
    """Side energy relative to mid energy in the stereo band, in dB."""
    if x.shape[1] != 2:
        return None
    mid, side = (x[:, 0] + x[:, 1]) / 2, (x[:, 0] - x[:, 1]) / 2
    return ratio_db(band_power(side, rate, STEREO_BAND), band_power(mid, rate, STEREO_BAND))


def stereo(ref, test, lag, rate):
    r, t = aligned(ref, test, lag)
    src, dec = side_to_mid_db(r, rate), side_to_mid_db(t, rate)
    if src is None or dec is None:
        return None
    return {"source_db": src, "decoded_db": dec}


def spectrum(x, rate):
    f, p = sps.welch(x, rate, window="hann", nperseg=8192, axis=0)
    return f, p.mean(axis=1)


def mirror(ref, test, lag, tones, rate):
    """The strongest component of the decoded audio above the highest tone (plus a guard),
    relative to the source's tone, in dBc; and how much of the tone itself came through."""
    r, t = aligned(ref, test, lag)
    f, pr = spectrum(r, rate)
    _, pt = spectrum(t, rate)
    near = np.zeros(len(f), dtype=bool)
    for tone in tones:
        near |= np.abs(f - tone) <= 20.0
    tone_src = float(np.max(pr[near]))
    above = f > max(tones) + MIRROR_GUARD_HZ
    k = int(np.argmax(np.where(above, pt, -1.0)))
    return {
        "image_dbc": ratio_db(float(pt[k]), tone_src),
        "image_hz": float(f[k]),
        "tone_kept_db": ratio_db(float(np.max(pt[near])), tone_src),
    }
