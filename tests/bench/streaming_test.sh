#!/usr/bin/env bash
# bench/streaming and its helpers in bench/lib.sh: time's report is read right (a wall clock
# over a minute included), and a render that fails or is killed becomes a "failed (status N)" row
# while the songs after it are still measured, with the script's status saying so. A stand-in
# for tallowhorn-cli plays each song's part, so no real render runs.
set -uo pipefail
root=$1

for tool in /usr/bin/time sox ffprobe; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done
source "$root/bench/lib.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
expect_eq() {  # what, got, wanted
  [[ "$2" == "$3" ]] || fail "$1: got '$2', wanted '$3'"
}

# time's report: wall clock as m:ss and as h:mm:ss.
report() {  # WALL
  printf '\tUser time (seconds): 4.51\n\tSystem time (seconds): 0.37\n'
  printf '\tElapsed (wall clock) time (h:mm:ss or m:ss): %s\n' "$1"
  printf '\tMaximum resident set size (kbytes): 171234\n\tExit status: 0\n'
}
while read -r wall seconds; do
  report "$wall" >"$scratch/report"
  expect_eq "figures of a report with wall clock $wall" "$(time_figures 0 "$scratch/report")" \
    "0 $seconds 4.51 0.37 171234"
done <<'CASES'
0:05.23 5.23
2:05.10 125.10
1:02:03.50 3723.50
CASES
expect_eq "figures without a report" "$(time_figures 127 "$scratch/none")" "127 0 0 0 0"

# measure: the status of a command that exits, is killed, or does not exist.
while read -r wanted command; do
  got=$(measure "$scratch/measured" sh -c "$command")
  expect_eq "status of '$command'" "${got%% *}" "$wanted"
done <<'CASES'
0 exit 0
3 exit 3
137 kill -9 $$
127 exec /nonexistent/command
CASES
figures=($(measure "$scratch/measured" sleep 0.3))
awk -v wall="${figures[1]}" 'BEGIN { exit !(wall >= 0.3) }' ||
  fail "wall clock of sleep 0.3: ${figures[1]}"
((figures[4] > 0)) || fail "peak memory of sleep 0.3: ${figures[4]}"

# A stand-in for tallowhorn-cli: what it does with each song comes from FAKE_<SONG> (ok, fail or
# kill); a song it renders becomes two seconds of silence.
cat >"$scratch/fake-cli" <<'FAKE'
#!/usr/bin/env bash
file=$2 out= seconds=600
shift 2
while (($#)); do
  case $1 in
    -o) out=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    *) shift ;;
  esac
done
song=$(basename "$file" .track)
mode=FAKE_${song^^}
case ${!mode:-ok} in
  fail) echo "song '$song' needs 41.1 GB of sample memory" >&2; exit 1 ;;
  kill) kill -9 $$ ;;
esac
# The long song lasts 30 minutes: cut at the default 600 seconds it would measure a third of it.
[[ $song != long ]] || ((seconds > 1800)) || { echo "long rendered for $seconds s" >&2; exit 64; }
sox -n -r 44100 -c 2 "$out" trim 0 2
FAKE
chmod +x "$scratch/fake-cli"

streaming() {  # REFERENCE LONG: the stand-in's modes; runs both songs
  FAKE_REFERENCE=$1 FAKE_LONG=$2 "$root/bench/streaming" --only reference --only long \
    --cli "$scratch/fake-cli" >"$scratch/out" 2>"$scratch/err"
  echo $?
}
row() { grep "^$1 " "$scratch/out" | tr -s ' '; }

expect_eq "status when both render" "$(streaming ok ok)" 0
expect_eq "audio of a rendered song" "$(row reference | cut -d' ' -f 7)" "2.0"
expect_eq "row of the long song" "$(row long | cut -d' ' -f 7)" "2.0"

expect_eq "status when the first fails" "$(streaming fail ok)" 1
expect_eq "row of a failed song" "$(row reference)" "reference failed (status 1)"
expect_eq "row after a failed song" "$(row long | cut -d' ' -f 7)" "2.0"
expect_eq "why it failed" "$(grep '^reference: ' "$scratch/out")" \
  "reference: song 'reference' needs 41.1 GB of sample memory"

expect_eq "status when the last is killed" "$(streaming ok kill)" 1
expect_eq "row of a killed song" "$(row long)" "long failed (status 137)"
expect_eq "row before a killed song" "$(row reference | cut -d' ' -f 7)" "2.0"

FAKE_LONG=ok "$root/bench/streaming" --only long --skip-long --cli "$scratch/fake-cli" \
  >/dev/null 2>&1
expect_eq "status of --skip-long with only the long song" "$?" 2

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "benchmark scripts: all checks passed"
