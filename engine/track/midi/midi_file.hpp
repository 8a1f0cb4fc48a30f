#pragma once
// Reading a Standard MIDI File whole, within a bound on its size.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "common/error.hpp"

namespace track::midi {

// Bytes a MIDI file may hold at most: far above any real piece, and small enough that its
// converted document (some twenty bytes of text per three-byte event) still fits in memory.
inline constexpr std::uint64_t max_midi_file_bytes = std::uint64_t{16} << 20;

// Every byte of the file, or the system's error, or "larger than 16 MiB" above
// `max_midi_file_bytes`.
std::expected<std::string, common::TextError> read_midi_file(const std::filesystem::path& path);

}  // namespace track::midi
