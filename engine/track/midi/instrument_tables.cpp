/*
 * Two constant tables answer the two lookups: one turns a program number into a sound name, the
 * other tells whether a name belongs to the library. Both are searched linearly from the front,
 * and nothing is built or changed at run time. The returned views point at string literals, so
 * they stay valid for the whole run. Every sound in the range table also stands in the name table,
 * and an edit to one has to keep that true.
 */
#include "engine/track/midi/instrument_tables.hpp"

#include <algorithm>
#include <array>

namespace track::midi {
namespace {

// Program ranges, inclusive, each with its sound; every program 0..127 is covered once.
struct ProgramRange {
    std::uint8_t first;
    std::uint8_t last;
    std::string_view sound;
};

// The search takes the first range that holds the program, so an overlap would silently favour the
// earlier entry and a gap would fall through to the "piano" after the loop.
constexpr ProgramRange program_ranges[] = {
    {0, 5, "piano"},         {6, 7, "pluck"},      {8, 10, "glock"},       {11, 13, "marimba"},
    {14, 14, "glock"},       {15, 15, "koto"},     {16, 19, "drone"},      {20, 23, "reed"},
    {24, 29, "pluck"},       {30, 30, "drone"},    {31, 31, "glock"},      {32, 37, "bass"},
    {38, 39, "tri_bass"},    {40, 45, "strings"},  {46, 46, "pluck"},      {47, 47, "timpani"},
    {48, 49, "strings"},     {50, 54, "pad"},      {55, 55, "boom"},       {56, 61, "horn"},
    {62, 63, "lead"},        {64, 67, "sax"},      {68, 71, "reed"},       {72, 74, "flute"},
    {75, 75, "panflute"},    {76, 76, "flute"},    {77, 77, "shaku"},      {78, 79, "panflute"},
    {80, 80, "pulse1"},      {81, 81, "lead_saw"}, {82, 87, "lead"},       {88, 95, "pad"},
    {96, 103, "drone"},      {104, 105, "pluck"},  {106, 106, "shamisen"}, {107, 107, "koto"},
    {108, 108, "marimba"},   {109, 109, "drone"},  {110, 110, "strings"},  {111, 111, "reed"},
    {112, 112, "glock"},     {113, 113, "rim"},    {114, 114, "marimba"},  {115, 115, "rim"},
    {116, 116, "taiko"},     {117, 117, "tom"},    {118, 118, "boom"},     {119, 119, "openhat"},
    {120, 127, "noise_hit"},
};

// The size is written out: an extra name fails to compile, but a missing one leaves an empty view
// at the end, which would make the empty name count as an instrument.
constexpr std::array<std::string_view, 41> library_instruments = {
    "lead",      "marimba", "glock",    "pluck",    "pad",      "bass",  "drone",
    "reed",      "flute",   "sax",      "piano",    "panflute", "horn",  "strings",
    "timpani",   "pulse1",  "pulse2",   "tri_bass", "blip",     "arp",   "lead_saw",
    "noise_hit", "kick",    "tom",      "snare",    "clap",     "rim",   "hihat",
    "openhat",   "pulse",   "grit",     "stab",     "razor",    "ping",  "boom",
    "riser",     "koto",    "shamisen", "shaku",    "furin",    "taiko",
};

}  // namespace

std::string_view program_sound(std::uint8_t program) {
    // Dropping the top bit keeps the value within the table, so 130 (0x82) becomes 2 and plays
    // "piano".
    const std::uint8_t p = program & 0x7F;
    for (const ProgramRange& range : program_ranges)
        if (p >= range.first && p <= range.last) return range.sound;
    return "piano";  // unreachable: the ranges cover 0..127
}

bool is_library_instrument(std::string_view name) {
    return std::ranges::find(library_instruments, name) != library_instruments.end();
}

}  // namespace track::midi
