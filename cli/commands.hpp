#pragma once
// The commands of tallowhorn-cli. Each returns the process exit status: 0 on success, 1 when the
// document fails (its message, as the player would show it, on one line of stderr).

#include <filesystem>
#include <span>
#include <string_view>

namespace cli {

inline constexpr int exit_ok = 0;
inline constexpr int exit_failed = 1;
inline constexpr int exit_usage = 2;

// Loads FILE as the player does, imports included (a .mid or .midi file through the MIDI
// conversion); prints the entry song, and warnings: the conversion's, then cyclic sub-layers and
// jumps that lead nowhere.
int check(const std::filesystem::path& file);

// Converts a MIDI file as the player does and prints the converted document's canonical text;
// the conversion's warnings go to stderr.
int midi(const std::filesystem::path& file);

// Documents alone (imports not followed) in the canonical layout; `args` are the words after
// "fmt": FILE... printed, -w FILE... rewritten in place when not canonical (through the document
// layer's save, with a backup), --check FILE... listed when not canonical (exit 1), "-" for
// standard input. Usage errors exit with exit_usage.
int fmt(std::span<const std::string_view> args);

// Prints FILE upgraded from the syntax before 0.20, its top-of-file song named after the file.
int upgrade(const std::filesystem::path& file);

// Plays a document (or a MIDI file, converted) as the player does, from its entry song or NAME, and
// writes what it plays as a 32-bit float stereo WAV file; `args` are the words after "render": FILE
// -o OUT.wav
// [--song NAME] [--seconds S]. Usage errors exit with exit_usage.
int render(std::span<const std::string_view> args);

// One line on stderr.
void print_error(std::string_view message);
// Text on stdout as it is.
void print_out(std::string_view text);

}  // namespace cli
