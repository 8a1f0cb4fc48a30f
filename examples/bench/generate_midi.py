#!/usr/bin/env python3
"""Writes many-tracks.mid, the MIDI file with hundreds of tracks that the streaming benchmark plays.

A format-1 Standard MIDI File of 379 tracks and 6.6 minutes at 120 bpm (792 beats): six tracks
play throughout (drums and a shaker on channel 10, bass, pad, piano, strings) and the other 373
each play one or two short phrases a few times, here and there, and are silent the rest of the
song, as in a large orchestral or game score. Fifteen channels each hold one General MIDI family
whose program changes from one 32-bar movement to the next; every track sets its channel's
program before it plays, so players that keep one program per channel hear the same instruments.
The notes come from a fixed seed, so running this again writes the same file.

    python3 examples/bench/generate_midi.py       # writes examples/bench/many-tracks.mid
    python3 examples/bench/generate_midi.py --format0 --out /tmp/many-tracks-format0.mid

--format0 writes the same events merged into one track: FluidSynth 2.3 loads no file of more
than 127 tracks (it renders a moment of silence instead), so that is the file it gets as a peer.
"""

import argparse
import random
import struct
from pathlib import Path

TICKS = 480  # per beat
TEMPO_US = 500_000  # 120 bpm
BARS = 198  # 792 beats: 6.6 minutes
MOVEMENT_BARS = 32
MOVEMENTS = (BARS + MOVEMENT_BARS - 1) // MOVEMENT_BARS
PHRASE_TRACKS = 373
DRUMS = 9  # channel 10

# Am F C G, two bars each, as MIDI keys around A3.
CHORDS = [(57, 60, 64), (53, 57, 60), (48, 52, 55), (55, 59, 62)]
SCALE = [0, 2, 3, 5, 7, 8, 10]  # A natural minor, above A

# One General MIDI family per melodic channel: its programs (counted from 0) and the C whose
# octave its phrases start in.
FAMILIES = [
    ("Piano", range(0, 6), 60),
    ("Chromatic", range(8, 16), 72),
    ("Organ", range(16, 24), 60),
    ("Guitar", range(24, 32), 60),
    ("Bass", range(32, 40), 36),
    ("Strings", range(40, 48), 60),
    ("Ensemble", range(48, 56), 60),
    ("Brass", range(56, 64), 60),
    ("Reed", range(64, 72), 60),
    ("Pipe", range(72, 80), 72),
    ("Lead", range(80, 88), 72),
    ("Synth pad", range(88, 96), 60),
    ("Synth effect", range(96, 104), 60),
    ("Ethnic", range(104, 112), 60),
    ("Percussive", range(112, 120), 60),
]
CHANNELS = [c for c in range(16) if c != DRUMS]  # family i plays on CHANNELS[i]
FILL_KEYS = [41, 43, 45, 47, 48, 50, 49, 57, 39, 60, 61, 62, 63, 64, 56, 54]

rng = random.Random(20240919)
# program[family][movement]
program = [[rng.choice(list(programs)) for _ in range(MOVEMENTS)] for _, programs, _ in FAMILIES]


def chord(bar):
    return CHORDS[(bar // 2) % len(CHORDS)]


def ticks(bar, beat=0.0):
    """The tick of a beat in a bar."""
    return round((bar * 4 + beat) * TICKS)


def var_len(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


class Track:
    def __init__(self, name):
        self.events = []  # (tick, order, bytes): note-offs, then program changes, then note-ons
        self.meta(0, 0x03, name.encode())

    def meta(self, tick, kind, data):
        self.events.append((tick, 1, bytes([0xFF, kind]) + var_len(len(data)) + data))

    def program(self, tick, channel, number):
        self.events.append((tick, 1, bytes([0xC0 | channel, number])))

    def note(self, tick, length, channel, key, velocity):
        self.events.append((tick, 2, bytes([0x90 | channel, key, velocity])))
        # A note-on of velocity 0 ends the note, as most writers do to make running status pay.
        self.events.append((tick + length, 0, bytes([0x90 | channel, key, 0])))

    def chunk(self, end_tick=None):
        self.events.sort(key=lambda e: (e[0], e[1]))
        last = self.events[-1][0] if end_tick is None else max(end_tick, self.events[-1][0])
        body, now, status = bytearray(), 0, None
        for tick, _, data in self.events:
            body += var_len(tick - now)
            now = tick
            if data[0] < 0xF0 and data[0] == status:
                body += data[1:]  # running status
            else:
                body += data
                status = data[0] if data[0] < 0xF0 else None
        body += var_len(last - now) + b"\xFF\x2F\x00"
        return b"MTrk" + struct.pack(">I", len(body)) + bytes(body)


def set_programs(track, family):
    """Program changes at every movement start, for the tracks that play throughout."""
    for m in range(MOVEMENTS):
        track.program(ticks(m * MOVEMENT_BARS), CHANNELS[family], program[family][m])


def family_index(name):
    return next(i for i, f in enumerate(FAMILIES) if f[0] == name)


def throughout_tracks():
    drums = Track("Drums")
    drums.meta(0, 0x51, TEMPO_US.to_bytes(3, "big"))
    drums.meta(0, 0x58, bytes([4, 2, 24, 8]))
    shaker = Track("Shaker")
    for bar in range(BARS):
        for beat in range(4):
            drums.note(ticks(bar, beat), TICKS // 4, DRUMS, 36 if beat % 2 == 0 else 38,
                       100 if beat % 2 == 0 else 90)
        for eighth in range(8):
            drums.note(ticks(bar, eighth / 2), TICKS // 4, DRUMS, 42, 70 + 10 * (eighth % 2 == 0))
        if bar % 8 == 0:
            drums.note(ticks(bar), TICKS, DRUMS, 49, 100)
        for sixteenth in range(16):
            shaker.note(ticks(bar, sixteenth / 4), TICKS // 8, DRUMS, 70,
                        35 + 15 * (sixteenth % 4 == 0))

    out = [drums, shaker]
    for name, family in [("Bass", "Bass"), ("Pad", "Synth pad"), ("Piano", "Piano"),
                         ("Strings", "Strings")]:
        f = family_index(family)
        track = Track(name)
        set_programs(track, f)
        channel = CHANNELS[f]
        for bar in range(BARS):
            c = chord(bar)
            if name == "Bass":
                for eighth in range(8):
                    key = c[0] - 24 + (12 if eighth % 4 == 3 else 0)
                    track.note(ticks(bar, eighth / 2), TICKS * 9 // 20, channel, key, 95)
            elif name == "Pad" and bar % 2 == 0:
                for key in c:  # legato over the chord's two bars; the last one ends the song
                    track.note(ticks(bar), 8 * TICKS, channel, key - 12, 60)
            elif name == "Piano":
                for beat in range(4):
                    for key in c:
                        track.note(ticks(bar, beat), TICKS * 9 // 10, channel, key, 75)
            elif name == "Strings":
                for eighth in range(8):
                    key = c[eighth % 3] + (12 if eighth >= 4 else 0)
                    track.note(ticks(bar, eighth / 2), TICKS // 2, channel, key, 65)
        out.append(track)
    return out


def phrase(root):
    """A phrase of one or two bars around `root`: its bars and its notes as (beat, key, length in
    beats, velocity)."""
    bars = rng.choice([1, 1, 2])
    notes, t = [], 0.0
    while t < bars * 4 - 0.25:
        length = rng.choice([0.25, 0.5, 0.5, 0.5, 1.0, 1.0, 2.0])
        length = min(length, bars * 4 - t)
        if rng.random() < 0.8:
            octave, step = divmod(rng.randrange(-3, 10), len(SCALE))
            notes.append((t, root + 12 * octave + SCALE[step], length * 0.9,
                          rng.randrange(60, 111)))
        t += length
    return bars, notes


def phrase_track(counts):
    """One of the many tracks: a few appearances of one or two phrases, silent in between."""
    is_fill = rng.random() < 0.12
    if is_fill:
        name, channel, f = "Percussion", DRUMS, None
    else:
        f = rng.randrange(len(FAMILIES))
        name, channel = FAMILIES[f][0], CHANNELS[f]
    counts[name] = counts.get(name, 0) + 1
    track = Track(f"{name} {counts[name]}")
    if is_fill:
        shapes = [(1, [(i * 0.25, rng.choice(FILL_KEYS), 0.2, rng.randrange(70, 121))
                       for i in range(rng.choice([4, 6, 8]))])]
    else:
        root = FAMILIES[f][2] - 3  # the A below that C
        shapes = [phrase(root) for _ in range(rng.choice([1, 1, 2]))]
    taken = set()
    for _ in range(rng.choice([1, 2, 2, 3, 3, 4])):
        bars, notes = rng.choice(shapes)
        movement = rng.randrange(MOVEMENTS)
        first = movement * MOVEMENT_BARS
        last = min(first + MOVEMENT_BARS, BARS) - bars  # a phrase stays within its movement
        bar = rng.randrange(first, last + 1)
        if taken & set(range(bar, bar + bars)):
            continue
        taken |= set(range(bar, bar + bars))
        shift = 12 if not is_fill and rng.random() < 0.2 else 0
        if not is_fill:
            track.program(ticks(bar), channel, program[f][movement])
        for beat, key, length, velocity in notes:
            track.note(ticks(bar, beat), max(1, round(length * TICKS)), channel, key + shift,
                       velocity)
    return track


def merged(tracks, name):
    """One track holding every event of `tracks` but their names, in time order."""
    out = Track(name)
    for track in tracks:
        out.events += [e for e in track.events if not e[2].startswith(b"\xFF\x03")]
    return out


def main():
    here = Path(__file__).parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=Path, default=here / "many-tracks.mid",
                        help="file to write (default examples/bench/many-tracks.mid)")
    parser.add_argument("--format0", action="store_true",
                        help="merge every track into one (a format-0 file)")
    args = parser.parse_args()
    throughout = throughout_tracks()
    counts = {}
    phrases = [phrase_track(counts) for _ in range(PHRASE_TRACKS)]
    song_end = ticks(BARS)
    if args.format0:
        chunks = [merged(throughout + phrases, args.out.stem).chunk(song_end)]
    else:
        chunks = [t.chunk(song_end) for t in throughout] + [t.chunk() for t in phrases]
    header = b"MThd" + struct.pack(">IHHH", 6, 0 if args.format0 else 1, len(chunks), TICKS)
    args.out.write_bytes(header + b"".join(chunks))


if __name__ == "__main__":
    main()
