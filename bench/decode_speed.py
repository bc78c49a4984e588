"""The tool's precise decoding: its noise on a quiet tone, and its whole-process
speed against mpg123 on the same audio.

    /usr/bin/python3 bench/decode_speed.py [--build build] [--seconds 300] [--runs 10]
        [--input FILE] [--rates 352,292,132] [--cpu N]

A 1 kHz sine at -40 dBFS (rounded to 16 bits, both channels) is coded at each
rate (352 kbit/s unless --rates says otherwise) and decoded by `quartet
decode` (precise) and `quartet decode --reference` (the exported functions'
PCM); for the sine the RMS error against the source is printed in LSB. The
same audio coded by lame at its nearest constant rate is then decoded by
`mpg123 -w`, and hyperfine times the three whole processes, each writing a WAV
file. --input FILE takes that audio instead of the sine (for the speed on
music: bench/decode_speed_music.sh makes five minutes of it); --cpu N runs
every process on that processor only. Needs Debian's
lame, mpg123 and hyperfine (peers for timing only), NumPy and
python3-soundfile.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
import soundfile

RATE = 44100
LAME_RATES = (32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320)  # its CBR rates


def nearest_lame_rate(kbps):
    return min(LAME_RATES, key=lambda rate: (abs(rate - kbps), -rate))


def sine(seconds):
    t = np.arange(int(seconds * RATE)) / RATE
    tone = np.round(32767 * 10 ** (-40 / 20) * np.sin(2 * np.pi * 1000 * t)).astype(np.int16)
    return np.stack([tone, tone], axis=1)


def rms_lsb(source, decoded):
    assert source.shape == decoded.shape, (source.shape, decoded.shape)
    return float(np.sqrt(np.mean((decoded.astype(np.float64) - source) ** 2)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="build tree holding tools/quartet")
    parser.add_argument("--seconds", type=float, default=300.0, help="length of the sine")
    parser.add_argument("--runs", type=int, default=10, help="hyperfine runs of each command")
    parser.add_argument("--input", help="audio to time instead of the sine (16-bit, 44100 Hz)")
    parser.add_argument("--rates", default="352", help="quartet's rates in kbit/s, comma-separated")
    parser.add_argument("--cpu", type=int, help="run every timed process on this processor")
    args = parser.parse_args()
    rates = [int(rate) for rate in args.rates.split(",")]
    tool = os.path.abspath(os.path.join(args.build, "tools", "quartet"))
    for program in ("lame", "mpg123", "hyperfine"):
        if shutil.which(program) is None:
            sys.exit(f"needs {program} (apt-get install {program})")
    with tempfile.TemporaryDirectory() as work:
        def at(name):
            return os.path.join(work, name)

        if args.input:
            source, rate = soundfile.read(args.input, dtype="int16", always_2d=True)
            assert rate == RATE, "the input must be at 44100 Hz"
        else:
            source = sine(args.seconds)
        soundfile.write(at("in.wav"), source, RATE, subtype="PCM_16")
        pinned = ["taskset", "-c", str(args.cpu)] if args.cpu is not None else []
        what = args.input or f"{args.seconds:g} s of a 1 kHz sine at -40 dBFS, stereo"
        print(f"audio: {what}")
        for kbps in rates:
            lame_kbps = nearest_lame_rate(kbps)
            subprocess.run([tool, "encode", "-q", "-f", "-b", str(kbps), at("in.wav"), "-o", at("in.qrt")],
                           check=True)
            subprocess.run(["lame", "--quiet", "-b", str(lame_kbps), at("in.wav"), at("in.mp3")],
                           check=True)

            errors = {}
            for name, options in (("precise", []), ("reference", ["--reference"])):
                subprocess.run([tool, "decode", "-q", "-f", *options, at("in.qrt"), "-o", at("out.wav")],
                               check=True)
                decoded = soundfile.read(at("out.wav"), dtype="int16", always_2d=True)[0]
                errors[name] = rms_lsb(source, decoded)

            commands = {
                "quartet decode": f"{tool} decode -q -f {at('in.qrt')} -o {at('out.wav')}",
                "quartet decode --reference":
                    f"{tool} decode -q -f --reference {at('in.qrt')} -o {at('out.wav')}",
                "mpg123 -w": f"mpg123 -q -w {at('mp3.wav')} {at('in.mp3')}",
            }
            subprocess.run([*pinned, "hyperfine", "-N", "--warmup", "2", "--runs", str(args.runs),
                            "--export-json", at("times.json"), *commands.values()],
                           check=True, stdout=subprocess.DEVNULL)
            with open(at("times.json")) as file:
                results = json.load(file)["results"]

            print(f"quartet at {kbps} kbit/s, lame at {lame_kbps} kbit/s")
            print(f"machine: {os.cpu_count()} cores, load average {os.getloadavg()[0]:.1f} after the runs"
                  + (f", pinned to processor {args.cpu}" if args.cpu is not None else ""))
            if not args.input:
                print(f"RMS error against the source: precise {errors['precise']:.3f} LSB, "
                      f"--reference {errors['reference']:.3f} LSB")
            times = {name: result for name, result in zip(commands, results)}
            peer = times["mpg123 -w"]
            for name, result in times.items():
                print(f"{name:28s} median {1000 * result['median']:7.1f} ms  "
                      f"fastest {1000 * result['min']:7.1f} ms  "
                      f"user {1000 * result['user']:6.1f} ms  system {1000 * result['system']:6.1f} ms  "
                      f"mpg123 / this: {peer['median'] / result['median']:.2f} "
                      f"(fastest {peer['min'] / result['min']:.2f})")

if __name__ == "__main__":
    main()
