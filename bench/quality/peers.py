"""Other encoders the benchmark measures beside quartet's, for comparison only: Debian's `lame`
(MP3, constant rate) and `opusenc` (hard CBR), each at the rate nearest to quartet's, with their
own defaults otherwise. Each peer encodes a source and decodes it to a 16-bit WAV at the
source's rate."""
import os
import shutil
import subprocess

# Rates lame takes for MPEG-1 Layer III at 32-48 kHz, kbit/s.
LAME_RATES = (32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320)
OPUS_MAX_PER_CHANNEL = 256   # opusenc's own limit, kbit/s


def lame_rate(kbps, channels):
    return min(LAME_RATES, key=lambda r: (abs(r - kbps), r))


def opus_rate(kbps, channels):
    return min(kbps, OPUS_MAX_PER_CHANNEL * channels)


def lame_steps(src, stem, rate, _sample_rate):
    return ([["lame", "--quiet", "--cbr", "-b", str(rate), src, stem + ".mp3"],
             ["lame", "--quiet", "--decode", stem + ".mp3", stem + ".dec.wav"]], stem + ".mp3")


def opus_steps(src, stem, rate, sample_rate):
    return ([["opusenc", "--quiet", "--hard-cbr", "--bitrate", str(rate), src, stem + ".opus"],
             ["opusdec", "--quiet", "--rate", str(sample_rate), stem + ".opus", stem + ".dec.wav"]],
            stem + ".opus")


# name: (program, rate for quartet's kbit/s and the channels, the commands)
PEERS = {
    "lame": ("lame", lame_rate, lame_steps),
    "opus": ("opusenc", opus_rate, opus_steps),
}

# What each peer's plain encode runs, for the speed comparison: its defaults.
DEFAULT_ENCODE = {
    "lame": lambda src, out: ["lame", "--quiet", src, out + ".mp3"],
    "opus": lambda src, out: ["opusenc", "--quiet", src, out + ".opus"],
}


def available():
    """The peers whose programs are installed (opusenc needs opusdec too)."""
    out = []
    for name, (program, _, _) in PEERS.items():
        if shutil.which(program) and (name != "opus" or shutil.which("opusdec")):
            out.append(name)
    return out


def rate(name, kbps, channels):
    return PEERS[name][1](kbps, channels)


def code(name, src, stem, kbps, channels, sample_rate):
    """Encodes and decodes src; returns (decoded WAV at sample_rate, coded size in bytes, kbit/s
    used) or raises RuntimeError with the program's complaint."""
    used = rate(name, kbps, channels)
    steps, coded = PEERS[name][2](src, stem, used, sample_rate)
    for cmd in steps:
        p = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if p.returncode != 0:
            raise RuntimeError(f"{cmd[0]}: {p.stderr.strip()[-300:]}")
    decoded = stem + ".dec.wav"
    out = stem + ".wav"
    # lame codes low rates at a lower sampling rate; the measures compare at the source's
    p = subprocess.run(["sox", "-R", "-D", "-V1", decoded, "-r", str(sample_rate), "-b", "16", out],
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    os.remove(decoded)
    if p.returncode != 0:
        raise RuntimeError(f"sox: {p.stderr.strip()[-300:]}")
    size = os.path.getsize(coded)
    os.remove(coded)
    return out, size, used
