#!/usr/bin/env python3
"""Writes examples/pocket-march.mid, a short Standard MIDI File that shows what MIDI playback does.

Format 1, 96 ticks per beat, four tracks: a tempo track (100 bpm, then a change to 120 that the
player follows and reports), a flute melody whose phrase comes back a fifth higher (folded into a
motif), a bass on General MIDI program 33 ending on a pitch bend, and drums on channel 10 (played
by the kit sounds, each for its own time). Running it again writes the same file.

    python3 examples/generator/pocket_march.py
"""

import struct
from pathlib import Path


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


class Track:
    def __init__(self):
        self.body = b""

    def event(self, delta, data):
        self.body += vlq(delta) + bytes(data)
        return self

    def meta(self, delta, kind, data):
        self.body += vlq(delta) + bytes([0xFF, kind]) + vlq(len(data)) + data
        return self

    def note(self, delta, channel, key, velocity, length):
        self.event(delta, [0x90 | channel, key, velocity])
        return self.event(length, [0x80 | channel, key, 0])

    def chunk(self):
        body = self.body + vlq(0) + bytes([0xFF, 0x2F, 0])
        return b"MTrk" + struct.pack(">I", len(body)) + body


BEAT = 96
tempo = Track().meta(0, 0x03, b"Pocket March")
tempo.meta(0, 0x51, (600000).to_bytes(3, "big"))  # 100 bpm
tempo.meta(16 * BEAT, 0x51, (500000).to_bytes(3, "big"))  # followed, with a warning

melody = Track().meta(0, 0x03, b"Flute")
phrase = [(0, 2), (2, 1), (4, 1), (5, 2), (7, 2)]  # (steps above the phrase's first note, beats)
for rep, base in enumerate([67, 74, 67, 74]):
    for i, (step, beats) in enumerate(phrase):
        melody.note(0, 0, base + step, 96 - 8 * i, beats * BEAT)

bass = Track().meta(0, 0x03, b"Bass line").event(0, [0xC1, 33])
for bar in range(8):
    root = [43, 48, 50, 43][bar % 4]
    bass.note(0, 1, root, 100, BEAT).note(BEAT, 1, root + 7, 90, BEAT)
bass.event(0, [0x91, 43, 100]).event(BEAT, [0xE1, 0, 0x50]).event(BEAT, [0x81, 43, 0])

drums = Track().meta(0, 0x03, b"Kit")
for beat in range(32):
    drums.note(24 if beat else 0, 9, 36 if beat % 2 == 0 else 38, 110, 24)
    drums.note(24, 9, 42, 70, 24)

tracks = [tempo, melody, bass, drums]
data = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), BEAT)
data += b"".join(track.chunk() for track in tracks)
Path(__file__).resolve().parent.parent.joinpath("pocket-march.mid").write_bytes(data)
