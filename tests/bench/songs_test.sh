#!/usr/bin/env bash
# The generators in examples/bench/ still write the committed benchmark songs byte for byte (the
# benchmarks' figures are comparable only while the songs stay the same), and the merged
# format-0 MIDI file that FluidSynth plays holds exactly the events of the 379-track one.
set -uo pipefail
root=$1
bench=$root/examples/bench

for tool in python3 midicsv; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# generated NAME GENERATOR ARGS...: the generator writes $scratch/NAME, which must equal the
# committed file of that name.
generated() {
  local name=$1 generator=$2
  shift 2
  if ! python3 "$bench/$generator" "$@" --out "$scratch/$name"; then
    fail "$generator${*:+ $*} exited with an error"
  elif ! cmp -s "$scratch/$name" "$bench/$name"; then
    fail "$generator${*:+ $*} no longer writes $name"
  fi
}
generated reference.track generate.py
generated long.track generate.py --minutes 30 --phrases 8
generated many-tracks.mid generate_midi.py

# Channel events with their absolute ticks, sorted, and the tempo events.
events() {
  midicsv "$1" | awk -F', ' '
    $3 ~ /^(Note_on_c|Note_off_c|Program_c|Control_c|Pitch_bend_c)$/ {
      line = $2; for (i = 3; i <= NF; i++) line = line " " $i; print line
    }
    $3 == "Tempo" { print $2, $3, $4 }' | sort
}
header() { midicsv "$1" | awk -F', ' '$3 == "Header" { print $4, $5; exit }'; }

python3 "$bench/generate_midi.py" --format0 --out "$scratch/merged.mid" ||
  fail "generate_midi.py --format0 exited with an error"
[[ $(header "$bench/many-tracks.mid") == "1 379" ]] ||
  fail "many-tracks.mid: format and tracks $(header "$bench/many-tracks.mid"), wanted 1 379"
[[ $(header "$scratch/merged.mid") == "0 1" ]] ||
  fail "merged file: format and tracks $(header "$scratch/merged.mid"), wanted 0 1"
events "$bench/many-tracks.mid" >"$scratch/tracks.events"
events "$scratch/merged.mid" >"$scratch/merged.events"
[[ -s $scratch/tracks.events ]] || fail "midicsv read no events from many-tracks.mid"
cmp -s "$scratch/tracks.events" "$scratch/merged.events" ||
  fail "the merged file's events differ:" \
    "$(diff "$scratch/tracks.events" "$scratch/merged.events" | head -n 4)"

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "benchmark songs: all checks passed"
