# Helpers shared by the benchmark scripts in bench/; sourced, not run.

# FluidSynth's General MIDI bank, the peer's instruments.
fluid_bank=/usr/share/sounds/sf2/FluidR3_GM.sf2

# Installs FluidSynth and its bank when either is missing. FluidSynth is only a peer to compare
# against: the player never depends on it.
ensure_fluidsynth() {
  command -v fluidsynth >/dev/null && [[ -f $fluid_bank ]] && return 0
  local sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    fluidsynth fluid-soundfont-gm >/dev/null
}

# measure LOG COMMAND...
# Runs COMMAND under /usr/bin/time -v, its output in LOG.out and LOG.err and time's report in
# LOG, and prints its figures as time_figures does. Never fails itself, so that a failing
# command does not stop a script under set -e.
measure() {
  local log=$1
  shift
  local status=0
  /usr/bin/time -v -o "$log" "$@" >"$log.out" 2>"$log.err" || status=$?
  time_figures "$status" "$log"
}

# time_figures STATUS LOG
# Prints "STATUS WALL USER SYSTEM PEAK" from a report of /usr/bin/time -v: the exit status
# (128 + the signal when the command was killed, as time and the shell say it), wall clock,
# user and system CPU seconds, and peak resident kilobytes; zeros when there is no report.
time_figures() {
  local status=$1 log=$2
  if [[ ! -s $log ]]; then
    echo "$status 0 0 0 0"
    return 0
  fi
  awk -v status="$status" '
    # Elapsed time comes as h:mm:ss or m:ss, with fractions of a second.
    /Elapsed \(wall clock\) time/ {
      n = split($NF, part, ":"); wall = 0
      for (i = 1; i <= n; i++) wall = wall * 60 + part[i]
    }
    /User time \(seconds\):/ { user = $NF }
    /System time \(seconds\):/ { sys = $NF }
    /Maximum resident set size \(kbytes\):/ { peak = $NF }
    END { printf "%d %.2f %.2f %.2f %d\n", status, wall, user, sys, peak }
  ' "$log"
}

# Seconds of audio in a sound file, 0 when it is missing or unreadable.
audio_seconds() {
  local seconds
  seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$1" 2>/dev/null) || true
  echo "${seconds:-0}"
}
