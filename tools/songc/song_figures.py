#!/usr/bin/python3
"""The song's figures, measured the same way every time, for before/after
comparisons while the song is being worked on (needs python3-numpy).

    tools/songc/song_figures.py QZ5M_RENDER [WORKDIR]

Renders one pass of the built-in song with qz5m-render, and once more with
every channel but the kick (channel 1) emptied, then prints:

  - peak and RMS of the pass (dBFS, both channels), and its length;
  - RMS per section of the order list (the sections below);
  - RMS of every 8-bar stretch (two order positions, stepping by a bar)
    after the intro: loudest, quietest, and quietest before the outro;
  - RMS of the last 100 ms;
  - the kick's share of the energy below 120 Hz per groove section:
    energy of the kick-only render below 120 Hz over that of the full
    render (mono sum, one FFT per section);
  - the energy of each octave band from 63 Hz to 8 kHz relative to the
    whole pass (dB).

Every order position of the song is 64 rows at speed 6 and 130 BPM
(7.385 s), so sections are cut at whole positions.
"""
import os
import subprocess
import sys
import wave

import numpy as np

SECTIONS = [  # name, first order position, last + 1
    ("intro", 0, 4), ("build", 4, 6), ("themes", 6, 12), ("breakdown", 12, 15),
    ("build 2", 15, 16), ("climax", 16, 24), ("outro", 24, 28)]
GROOVES = ["themes", "climax"]
KICK_CHANNEL = 0


def read_wav(path):
    with wave.open(path) as w:
        frames = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64)
        return frames.reshape(-1, w.getnchannels()) / 32768.0, w.getframerate()


def db(x):
    return 10 * np.log10(max(x, 1e-20))


def keep_channels(xm, keep):
    """The XM image with every channel outside `keep` emptied in every pattern."""
    header_size = int.from_bytes(xm[60:64], "little")
    channels = int.from_bytes(xm[68:70], "little")
    patterns = int.from_bytes(xm[70:72], "little")
    out = bytearray(xm[:60 + header_size])
    at = 60 + header_size
    for _ in range(patterns):
        length = int.from_bytes(xm[at:at + 4], "little")
        rows = int.from_bytes(xm[at + 5:at + 7], "little")
        packed = int.from_bytes(xm[at + 7:at + 9], "little")
        data = xm[at + length:at + length + packed]
        cells, i = [], 0
        while i < len(data):
            b = data[i]
            if b & 0x80:
                i += 1
                n = bin(b & 0x1F).count("1")
                cells.append(bytes([b]) + data[i:i + n])
                i += n
            else:
                cells.append(data[i:i + 5])
                i += 5
        body = bytearray()
        for index, cell in enumerate(cells):
            body += cell if index % channels in keep else b"\x80"
        assert len(cells) == rows * channels or packed == 0
        out += xm[at:at + 7] + len(body).to_bytes(2, "little") + xm[at + 9:at + length] + body
        at += length + packed
    return bytes(out + xm[at:])


def main():
    render = sys.argv[1]
    work = sys.argv[2] if len(sys.argv) > 2 else "."
    os.makedirs(work, exist_ok=True)
    xm_path, full_path = os.path.join(work, "song.xm"), os.path.join(work, "full.wav")
    kick_xm, kick_path = os.path.join(work, "kick.xm"), os.path.join(work, "kick.wav")
    subprocess.run([render, "-q", "--dump-xm", xm_path, "-o", full_path], check=True)
    with open(xm_path, "rb") as f:
        xm = f.read()
    with open(kick_xm, "wb") as f:
        f.write(keep_channels(xm, {KICK_CHANNEL}))
    subprocess.run([render, "-q", kick_xm, "-o", kick_path], check=True)
    full, rate = read_wav(full_path)
    kick, _ = read_wav(kick_path)
    speed, bpm = int.from_bytes(xm[76:78], "little"), int.from_bytes(xm[78:80], "little")
    position = int(round(64 * speed * 2.5 / bpm * rate))  # frames per order position

    def rms(x):
        return db(np.mean(x ** 2)) if len(x) else -200

    print("pass %.2f s, peak %.2f dBFS, RMS %.2f dBFS" % (len(full) / rate, db(np.max(np.abs(full)) ** 2), rms(full)))
    for name, a, b in SECTIONS:
        print("  %-10s RMS %6.2f dBFS" % (name, rms(full[a * position:b * position])))
    bar = position // 4
    stretches = [(rms(full[s:s + 8 * bar]), s // bar) for s in range(4 * position, len(full) - 8 * bar + 1, bar)]
    before_outro = [s for s in stretches if s[1] + 8 <= 24 * 4]
    loud, quiet, quiet_in = max(stretches), min(stretches), min(before_outro)
    print("  8-bar stretches after the intro: loudest %.2f (bar %d), quietest %.2f (bar %d): %.2f dB;"
          " before the outro quietest %.2f (bar %d): %.2f dB" %
          (loud[0], loud[1], quiet[0], quiet[1], loud[0] - quiet[0], quiet_in[0], quiet_in[1], loud[0] - quiet_in[0]))
    print("  last 100 ms RMS %.2f dBFS" % rms(full[-rate // 10:]))
    for name, a, b in SECTIONS:
        if name not in GROOVES:
            continue
        f = np.fft.rfftfreq(len(full[a * position:b * position]), 1 / rate)
        low = f < 120
        e_full = np.sum(np.abs(np.fft.rfft(full[a * position:b * position].sum(axis=1))[low]) ** 2)
        e_kick = np.sum(np.abs(np.fft.rfft(kick[a * position:b * position].sum(axis=1))[low]) ** 2)
        print("  kick share below 120 Hz in the %s: %.1f %%" % (name, 100 * e_kick / e_full))
    spectrum = np.abs(np.fft.rfft(full.sum(axis=1))) ** 2
    f = np.fft.rfftfreq(len(full), 1 / rate)
    total = spectrum.sum()
    bands = []
    for centre in [63, 125, 250, 500, 1000, 2000, 4000, 8000]:
        band = (f >= centre / np.sqrt(2)) & (f < centre * np.sqrt(2))
        bands.append("%d Hz %.1f" % (centre, db(spectrum[band].sum() / total)))
    print("  octave bands (dB of the whole): " + ", ".join(bands))


if __name__ == "__main__":
    main()
