#!/usr/bin/env python3
"""Writes the corpus of broken WAV files that every reader must refuse with a clear error.

Each file is small and damaged in one way only, so a failure names its cause. The files are
committed; run this again (python3 make_broken.py [folder]) after changing the list.
"""
import os
import struct
import sys


def chunk(ident, body):
    pad = b"\0" if len(body) % 2 else b""
    return ident + struct.pack("<I", len(body)) + body + pad


def fmt(tag=1, channels=1, rate=8000, block_align=None, bits=16, extra=b""):
    if block_align is None:
        block_align = channels * bits // 8
    body = struct.pack("<HHIIHH", tag, channels, rate, rate * block_align, block_align, bits) + extra
    return chunk(b"fmt ", body)


def riff(*chunks, form=b"WAVE", size=None):
    body = form + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body) if size is None else size) + body


SAMPLES = bytes(range(0, 240, 3)) * 2  # 160 bytes of data


def data(body=SAMPLES, size=None):
    if size is None:
        return chunk(b"data", body)
    return b"data" + struct.pack("<I", size) + body


GOOD = riff(fmt(), data())

CORPUS = {
    "channels0.wav": riff(fmt(channels=0, block_align=2), data()),
    "blockalign0.wav": riff(fmt(block_align=0), data()),
    "bits24_stereo.wav": riff(fmt(channels=2, bits=24), data(SAMPLES[:156])),
    "bits32.wav": riff(fmt(bits=32), data()),
    "bits12.wav": riff(fmt(bits=12, block_align=2), data()),
    "channels6.wav": riff(fmt(channels=6), data(SAMPLES[:144])),
    "channels3_16bit.wav": riff(fmt(channels=3), data(SAMPLES[:156])),
    "blockalign_mismatch.wav": riff(fmt(channels=2, block_align=1), data()),
    "float_tag3.wav": riff(fmt(tag=3, bits=32), data()),
    "data_past_end.wav": riff(fmt(), data(SAMPLES, size=100000)),
    "data_size_ffffffff.wav": riff(fmt(), data(SAMPLES, size=0xFFFFFFFF)),
    "no_fmt.wav": riff(chunk(b"LIST", b"INFOISFT" + struct.pack("<I", 4) + b"abc\0"), data()),
    "no_data.wav": riff(fmt(), chunk(b"fact", struct.pack("<I", 80))),
    "data_before_fmt.wav": riff(data(), fmt()),
    "fmt_short.wav": riff(chunk(b"fmt ", struct.pack("<HHIIH", 1, 1, 8000, 16000, 2)), data()),
    "riff_not_wave.wav": riff(fmt(), data(), form=b"AVI "),
    "riff_size_small.wav": riff(fmt(), data(), size=20),
    "not_riff.wav": b"RIFX" + GOOD[4:],
    "text.wav": b"This is not a sound file at all.\n",
    "empty.wav": b"",
}
# The good file cut short inside each part of its header.
for cut in (3, 8, 11, 15, 20, 30, 36, 40, 43):
    CORPUS["truncated_%02d.wav" % cut] = GOOD[:cut]


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(folder, exist_ok=True)
    for name, content in sorted(CORPUS.items()):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(content)


if __name__ == "__main__":
    main()
