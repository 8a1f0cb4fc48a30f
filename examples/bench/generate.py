#!/usr/bin/env python3
"""Writes the benchmark songs: reference.track by default, long.track with the options below.

Sixteen layers of the built-in instruments at 120 bpm with effects on some layers; five minutes
(600 beats, about 20,000 notes once motifs are placed) unless --minutes says otherwise. The
song is named after the file it is written to. The notes come from a fixed seed, so running
this again writes the same file.

    python3 examples/bench/generate.py            # writes examples/bench/reference.track
    python3 examples/bench/generate.py --minutes 30 --phrases 8 --out examples/bench/long.track

--phrases N gives each melody layer N motifs of eight bars (one turn of the chords), placed
one after another in a seeded order, instead of fresh notes in every bar: a long song then
repeats its melodies as songs do, and its file stays a fraction of the size.
"""

import argparse
import random
from pathlib import Path

PHRASE_BARS = 8  # the chords turn every eight bars
BARS = 0  # set by main() from --minutes
rng = random.Random(20240611)
phrase_motifs = []  # the "## name" blocks of the melody phrases, written under "# Motifs"

# Am F C G, as steps above A4 (the layer root is 440 Hz).
CHORDS = [(0, 3, 7), (-4, 0, 3), (3, 7, 10), (-2, 2, 5)]
SCALE = [0, 2, 3, 5, 7, 8, 10]  # A natural minor


def chord(bar):
    return CHORDS[(bar // 2) % len(CHORDS)]


def num(x):
    text = f"{x:.4f}".rstrip("0").rstrip(".")
    return text if text not in ("", "-0") else "0"


def note(sound, start, pitch, length, extra=""):
    line = f"{sound} {num(start)} {num(pitch)} {num(length)}"
    return line + (" " + extra if extra else "")


def motif_note(start, pitch, length, extra=""):
    line = f"{num(start)} {num(pitch)} {num(length)}"
    return line + (" " + extra if extra else "")


def layer(name, lines, settings=()):
    return [f"## {name}", *settings, *lines, ""]


def drums():
    layers = []
    layers += layer("kick", [f"motif four {bar * 4} kick transpose -36" for bar in range(BARS)],
                    ["@volume 0.9", "@effect compressor 0.6 3"])
    snare = []
    for bar in range(BARS):
        snare.append(f"motif backbeat {bar * 4} snare")
        if bar % 8 == 7:
            snare.append(f"motif fill {bar * 4} snare")
            snare.append("  note 2 skip")
    layers += layer("snare", snare, ["@volume 0.7", "@pan 0.1"])
    hats = [f"motif sixteens {bar * 4} hihat transpose 24" for bar in range(BARS)]
    layers += layer("hats", hats, ["@volume 0.5", "@pan 0.3", "@effect highpass 3000"])
    percussion = []
    for bar in range(BARS):
        percussion.append(note("openhat", bar * 4 + 3.5, 24, 0.5))
        percussion.append(note("clap", bar * 4 + 1, 12, 0.25))
        percussion.append(note("rim", bar * 4 + 2.75, 12, 0.25))
        if bar % 2:
            percussion.append(note("tom", bar * 4 + 3, -24, 0.5))
            percussion.append(note("tom", bar * 4 + 3.5, -27, 0.5))
    layers += layer("percussion", percussion, ["@volume 0.6", "@pan -0.3"])
    return layers


def bass_lines():
    bass, sub = [], []
    for bar in range(BARS):
        root = chord(bar)[0] - 24
        for step in range(8):
            pitch = root + (12 if step % 4 == 3 else 0)
            bass.append(note("bass", bar * 4 + step * 0.5, pitch, 0.45))
        for step in range(16):
            sub.append(note("pulse", bar * 4 + step * 0.25, root - 12, 0.2))
    return (layer("bass", bass, ["@volume 0.8", "@effect lowpass 900"]) +
            layer("sub", sub, ["@volume 0.6", "@effect compressor 0.5 4 0.01 0.2"]))


def harmony():
    piano, strings, pad = [], [], []
    for bar in range(BARS):
        c = chord(bar)
        for beat in range(4):
            for k, step in enumerate(c):
                piano.append(note("piano", bar * 4 + beat + k * 0.02, step - 12, 1.0))
        if bar % 2 == 0:
            for step in c:
                strings.append(note("strings", bar * 4, step, 7.5, "vol-ramp 0.5"))
        if bar % 4 == 0:
            pad.append(note("pad", bar * 4, c[0] - 12, 15))
            pad.append(note("pad", bar * 4, c[2] - 12, 15))
    return (layer("piano", piano, ["@volume 0.6", "@pan -0.2", "@effect eq 2 -3"]) +
            layer("strings", strings, ["@volume 0.5", "@effect reverb hall"]) +
            layer("pad", pad, ["@volume 0.5", "@effect reverb 0.8 0.7 0.5"]))


def melody_bar(bar, octave, density, length, start):
    """One bar of a melody over the chord of `bar`, starting at beat `start`: a list of
    (start, pitch, length, extra) tuples."""
    notes = []
    c = chord(bar)
    t = 0.0
    while t < 4:
        if rng.random() < density:
            step = rng.choice(SCALE) if rng.random() < 0.6 else rng.choice(c)
            pitch = step + 12 * octave
            extra = ""
            roll = rng.random()
            if roll < 0.08:
                extra = f"glide {rng.choice([-2, -1, 1, 2])}"
            elif roll < 0.12:
                extra = "vol-ramp 0.3"
            notes.append((start + t, pitch, length, extra))
        t += 0.25
    return notes


def melody(name, sound, octave, density, length, effects=(), pan=0.0, phrases=0):
    """The layer; with `phrases` above 0 it places that many eight-bar motifs, which go to
    phrase_motifs."""
    settings = [f"@pan {num(pan)}", *effects]
    if phrases == 0:
        lines = [note(sound, *n) for bar in range(BARS)
                 for n in melody_bar(bar, octave, density, length, bar * 4)]
        return layer(name, lines, settings)
    for k in range(phrases):
        body = [motif_note(*n) for bar in range(PHRASE_BARS)
                for n in melody_bar(bar, octave, density, length, bar * 4)]
        phrase_motifs.extend([f"## {name}_phrase{k + 1}", *body, ""])
    lines = []
    whole = BARS - BARS % PHRASE_BARS
    for bar in range(0, whole, PHRASE_BARS):
        lines.append(f"motif {name}_phrase{rng.randrange(phrases) + 1} {bar * 4} {sound}")
    # A song that ends inside a turn of the chords gets fresh notes for its last bars.
    for bar in range(whole, BARS):
        lines += [note(sound, *n) for n in melody_bar(bar, octave, density, length, bar * 4)]
    return layer(name, lines, settings)


def arps():
    lines = []
    for bar in range(BARS):
        c = chord(bar)
        lines.append(f"motif updown {bar * 4} arp transpose {c[0]}")
        if bar % 4 == 3:
            lines.append("  note 7 skip")
            lines.append("  note 6 pitch 12")
    return layer("arp", lines, ["@volume 0.4", "@pan 0.4", "@effect delay_sync 0.75 0.35 0.3"])


def motifs():
    out = ["# Motifs", ""]
    out += ["## four", *[f"{b} 0 0.5" for b in range(4)], ""]
    out += ["## backbeat", "1 0 0.25", "3 0 0.25", ""]
    out += ["## fill", "2.5 0 0.25", "3.25 2 0.25", "3.5 4 0.25", "3.75 5 0.25", ""]
    out += ["## sixteens", *[f"{num(i * 0.25)} 0 0.2" for i in range(16)], ""]
    ups = [0, 3, 7, 12, 15, 12, 7, 3]
    lines = []
    for rep in range(2):
        for i, step in enumerate(ups):
            lines.append(f"{num(rep * 2 + i * 0.25)} {step} 0.22")
    out += ["## updown", *lines, ""]
    return out + phrase_motifs


def main():
    global BARS
    here = Path(__file__).parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--minutes", type=int, default=5, help="song length (default 5)")
    parser.add_argument("--phrases", type=int, default=0,
                        help="eight-bar motifs per melody layer (default 0: fresh notes)")
    parser.add_argument("--out", type=Path, default=here / "reference.track",
                        help="file to write (default examples/bench/reference.track)")
    args = parser.parse_args()
    if args.minutes < 1 or args.phrases < 0:
        parser.error("--minutes must be at least 1 and --phrases at least 0")
    BARS = args.minutes * 120 // 4  # 120 bpm, four beats a bar

    names = ["kick", "snare", "hats", "percussion", "bass", "sub", "piano", "strings", "pad",
             "lead", "koto", "marimba", "glock", "flute", "arp", "blips"]
    text = ["@import std:instruments", "", "# Songs", "", f"## {args.out.stem}", "@tempo 120"]
    text += [f"@layer {name}" for name in names]
    text += ["", "# Layers", ""]
    text += drums()
    text += bass_lines()
    text += harmony()
    p = args.phrases
    text += melody("lead", "lead_saw", 0, 0.7, 0.5, ["@volume 0.5",
                   "@effect delay_sync 0.5 0.4 0.25", "@effect reverb 0.4 0.5 0.2"], 0.1, p)
    text += melody("koto", "koto", 1, 0.45, 0.75, ["@volume 0.5"], -0.5, p)
    text += melody("marimba", "marimba", 0, 0.6, 0.4, ["@volume 0.5"], 0.5, p)
    text += melody("glock", "glock", 2, 0.3, 0.5, ["@volume 0.4", "@effect tremolo 5 0.3"],
                   0.2, p)
    text += melody("flute", "flute", 1, 0.35, 1.0, ["@volume 0.5"], -0.1, p)
    text += arps()
    text += melody("blips", "blip", 2, 0.8, 0.25, ["@volume 0.3", "@effect bitcrusher 8"],
                   -0.4, p)
    text += motifs()
    text += ["# Reverb", "", "## hall", "room_size 0.7", "decay 0.6", "mix 0.35",
             "predelay 0.03", ""]
    args.out.write_text("\n".join(text))


if __name__ == "__main__":
    main()
