#!/usr/bin/env bash
# Installs the build into a fresh prefix and looks at it as a desktop would: the programs run,
# the entry is valid, a .track file is a track document, and the player is its default handler
# and a handler of MIDI and audio files. A staged install (DESTDIR) places the same files and
# leaves the caches alone.
set -uo pipefail
build=$1

for tool in xdg-mime gio update-mime-database update-desktop-database desktop-file-validate; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (packages xdg-utils libglib2.0-bin shared-mime-info desktop-file-utils)"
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
expect_eq() {  # what, got, wanted
  [[ "$2" == "$3" ]] || fail "$1: got '$2', wanted '$3'"
}

prefix=$scratch/usr
if ! cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log"
  fail "cmake --install"
  exit 1
fi

for file in bin/tallowhorn bin/tallowhorn-cli; do
  [[ -x "$prefix/$file" ]] || fail "$file is not an installed program"
done
for file in share/applications/tallowhorn.desktop share/icons/hicolor/scalable/apps/tallowhorn.svg \
  share/mime/packages/tallowhorn.xml share/mime/mime.cache share/applications/mimeinfo.cache; do
  [[ -s "$prefix/$file" ]] || fail "$file is missing"
done
expect_eq "installed tallowhorn-cli --version" "$("$prefix/bin/tallowhorn-cli" --version)" \
  "tallowhorn-cli $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
said=$(desktop-file-validate "$prefix/share/applications/tallowhorn.desktop" 2>&1)
[[ $? -eq 0 && -z "$said" ]] || fail "desktop-file-validate: $said"
grep -q '^Exec=tallowhorn %F$' "$prefix/share/applications/tallowhorn.desktop" ||
  fail "the entry does not start tallowhorn with the files"

# A desktop session that knows only this prefix besides the system's own data.
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_DATA_HOME=$scratch/home/.local/share
export XDG_DATA_DIRS=$prefix/share:/usr/share XDG_CONFIG_DIRS=$scratch/xdg PATH=$prefix/bin:$PATH
export XDG_CURRENT_DESKTOP=GNOME  # xdg-mime asks GIO, which reads the shared MIME database
mkdir -p "$HOME"
printf '# Songs\n\n## main\n' >"$scratch/x.track"
printf '# Songs\n' >"$scratch/LOUD.TRACK"
for file in x.track LOUD.TRACK; do
  expect_eq "type of $file" "$(xdg-mime query filetype "$scratch/$file")" text/x-tallowhorn-track
done
expect_eq "default for track documents" "$(xdg-mime query default text/x-tallowhorn-track)" \
  tallowhorn.desktop
for type in audio/midi audio/x-midi audio/mpeg audio/x-wav audio/ogg audio/flac; do
  handlers=$(gio mime "$type")  # whole, before grep -q ends the pipe
  grep -q '^	tallowhorn.desktop$' <<<"$handlers" || fail "tallowhorn does not open $type"
done

# Staged for a package: the same files under DESTDIR, no caches built there.
stage=$scratch/stage
if DESTDIR=$stage cmake --install "$build" --prefix /usr >"$scratch/stage.log" 2>&1; then
  for file in bin/tallowhorn bin/tallowhorn-cli share/applications/tallowhorn.desktop \
    share/icons/hicolor/scalable/apps/tallowhorn.svg share/mime/packages/tallowhorn.xml; do
    [[ -e "$stage/usr/$file" ]] || fail "staged $file is missing"
  done
  [[ ! -e "$stage/usr/share/mime/mime.cache" ]] || fail "a staged install built the MIME cache"
else
  cat "$scratch/stage.log"
  fail "staged cmake --install"
fi

[[ $failures -eq 0 ]] || exit 1
echo "installed and recognised"
