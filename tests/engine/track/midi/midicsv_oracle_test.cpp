// Our reader against Debian's midicsv on real-world files: every event of every track, with its
// absolute tick and its values, must be what midicsv prints for the same file. The corpus is the
// MIDI music of the Debian packages simutrans-data and openttd-openmsx (scripts/bootstrap
// installs them and midicsv).

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/track/midi/drum_kit.hpp"
#include "engine/track/midi/midi_program.hpp"
#include "engine/track/midi/midi_reader.hpp"
#include "engine/track/midi/song_from_midi.hpp"

namespace track::midi {
namespace {

namespace fs = std::filesystem;

// The two corpus directories. Either may be absent, and the tests then run on what the other
// holds.
const std::vector<fs::path> corpus_dirs = {"/usr/share/games/simutrans/music",
                                           "/usr/share/games/openttd/baseset/openmsx"};

std::vector<fs::path> corpus_files() {
    std::vector<fs::path> files;
    for (const fs::path& dir : corpus_dirs) {
        // With an error code, a directory that cannot be opened gives an empty range and does not
        // throw. If neither opens, the list stays empty and the tests skip. Subdirectories are not
        // searched, and the extension must match in lower case.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir, ec))
            if (entry.path().extension() == ".mid") files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes runs visit the files in the same order.
    std::ranges::sort(files);
    return files;
}

// Binary mode keeps every byte as it is. A file that cannot be opened gives an empty string, which
// the reader then refuses as not being MIDI.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Inside single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// What midicsv prints for the file, and its exit status.
std::pair<std::string, int> midicsv(const fs::path& path) {
    std::string out;
    // Error output is merged into the listing, so a failing run shows its message in the
    // assertion. A warning would also count as a line and break the comparison.
    FILE* pipe = ::popen(("midicsv " + shell_quoted(path.string()) + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {"", -1};
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    // pclose gives a wait status, not an exit code, and has to be unpacked. A process that did not
    // exit normally, for instance one ended by a signal, becomes -1.
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

bool midicsv_installed() {
    return ::system("command -v midicsv >/dev/null 2>&1") == 0;
}

// Text as midicsv quotes it: control characters (C0, DEL and the C1 range of Latin-1) as three
// octal digits after a backslash, a backslash doubled, a double quote doubled, every other byte
// as it is.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    // Reading the bytes as unsigned makes the range tests work above 0x7F. A newline becomes \012
    // and 0x9F becomes \237, while 0xA0 and above pass through.
    for (unsigned char c : text) {
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%03o", c);
            out += escaped;
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\"\"";
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The length comes first, then each byte in decimal: 0x7E 0x7F 0xF7 gives "3, 126, 127, 247".
std::string byte_list(const std::string& payload) {
    std::string out = std::to_string(payload.size());
    for (unsigned char c : payload) out += ", " + std::to_string(c);
    return out;
}

// Without the cast, a byte of 0x80 or more could be sign-extended and spoil the shifts that build
// larger numbers. The index is not checked, so callers test the payload size first.
unsigned byte_at(const std::string& payload, std::size_t i) {
    return static_cast<unsigned char>(payload[i]);
}

// A meta type gets its named line when its payload has the expected size. With another size the
// case breaks out to the generic line at the end, which prints the type and the raw bytes.
std::string meta_line(const MidiEvent& e) {
    static const char* const text_kinds[] = {
        "Text_t",  "Copyright_t", "Title_t",    "Instrument_name_t",
        "Lyric_t", "Marker_t",    "Cue_point_t"};
    const std::string& p = e.payload;
    // Types 1 to 7 are the text kinds; subtracting 1 maps them to indexes 0 to 6 of the table.
    if (e.status >= 0x01 && e.status <= 0x07)
        return std::string(text_kinds[e.status - 1]) + ", " + quoted(p);
    switch (e.status) {
        case 0x00:
            if (p.size() == 2)
                return "Sequence_number, " + std::to_string(byte_at(p, 0) << 8 | byte_at(p, 1));
            break;
        case 0x20:
            if (p.size() == 1) return "Channel_prefix, " + std::to_string(byte_at(p, 0));
            break;
        case 0x21:
            if (p.size() == 1) return "MIDI_port, " + std::to_string(byte_at(p, 0));
            break;
        case 0x51:
            // Three bytes, high byte first, in microseconds per beat: 0x07 0xA1 0x20 gives 500000.
            if (p.size() == 3)
                return "Tempo, " +
                       std::to_string(byte_at(p, 0) << 16 | byte_at(p, 1) << 8 | byte_at(p, 2));
            break;
        case 0x54:
            if (p.size() == 5)
                return "SMPTE_offset, " + std::to_string(byte_at(p, 0)) + ", " +
                       std::to_string(byte_at(p, 1)) + ", " + std::to_string(byte_at(p, 2)) + ", " +
                       std::to_string(byte_at(p, 3)) + ", " + std::to_string(byte_at(p, 4));
            break;
        case 0x58:
            if (p.size() == 4)
                return "Time_signature, " + std::to_string(byte_at(p, 0)) + ", " +
                       std::to_string(byte_at(p, 1)) + ", " + std::to_string(byte_at(p, 2)) + ", " +
                       std::to_string(byte_at(p, 3));
            break;
        case 0x59:
            // The first byte is signed, negative for flats, so 0xFD prints as -3.
            if (p.size() == 2)
                return "Key_signature, " + std::to_string(static_cast<signed char>(p[0])) + ", " +
                       (p[1] != 0 ? "\"minor\"" : "\"major\"");
            break;
        case 0x7F:
            return "Sequencer_specific, " + byte_list(p);
        default:
            break;
    }
    return "Unknown_meta_event, " + std::to_string(e.status) + ", " + byte_list(p);
}

std::string event_line(const MidiEvent& e) {
    const std::string c = std::to_string(e.channel());
    const std::string d1 = std::to_string(e.data1);
    const std::string d2 = std::to_string(e.data2);
    switch (e.kind) {
        case EventKind::Meta:
            // Checked before meta_line, which has no case for this type and would print it as an
            // unknown meta event.
            if (e.status == meta_end_of_track) return "End_track";
            return meta_line(e);
        case EventKind::SysEx:
            return "System_exclusive, " + byte_list(e.payload);
        case EventKind::Escape:
            return "System_exclusive_packet, " + byte_list(e.payload);
        case EventKind::Channel:
            break;
    }
    // Reached by channel messages alone, as the other kinds have returned above.
    switch (e.message()) {
        case 0x80:
            return "Note_off_c, " + c + ", " + d1 + ", " + d2;
        case 0x90:
            return "Note_on_c, " + c + ", " + d1 + ", " + d2;
        case 0xA0:
            return "Poly_aftertouch_c, " + c + ", " + d1 + ", " + d2;
        case 0xB0:
            return "Control_c, " + c + ", " + d1 + ", " + d2;
        case 0xC0:
            return "Program_c, " + c + ", " + d1;
        case 0xD0:
            return "Channel_aftertouch_c, " + c + ", " + d1;
        default:
            // The low seven bits come first, so data bytes 0 and 64 give 8192, the centre, and 127
            // and 127 give 16383.
            return "Pitch_bend_c, " + c + ", " + std::to_string(e.data1 | e.data2 << 7);
    }
}

// Our reading in midicsv's layout.
std::vector<std::string> as_csv(const MidiFile& file) {
    std::vector<std::string> lines;
    // Records that belong to the whole file carry track number 0; the tracks themselves count from
    // 1.
    lines.push_back("0, 0, Header, " + std::to_string(file.header.format) + ", " +
                    std::to_string(file.header.track_count) + ", " +
                    std::to_string(file.header.division));
    for (std::size_t t = 0; t < file.tracks.size(); ++t) {
        const std::string number = std::to_string(t + 1);
        lines.push_back(number + ", 0, Start_track");
        // The End_track line comes from the track's own End-of-Track event. None is added here for
        // a track that lacks one.
        for (const MidiEvent& event : file.tracks[t].events)
            lines.push_back(number + ", " + std::to_string(event.tick) + ", " + event_line(event));
    }
    lines.push_back("0, 0, End_of_file");
    return lines;
}

// A final newline does not yield an extra empty line, and a last line without one is still kept.
// Empty lines in the middle stay, so line numbers match the listing.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

TEST(MidicsvOracle, OurReaderYieldsWhatMidicsvPrintsForEveryCorpusFile) {
    const std::vector<fs::path> files = corpus_files();
    // Without the corpus the test skips, but a corpus without midicsv is a failure, so a
    // half-installed setup does not pass unnoticed.
    if (files.empty())
        GTEST_SKIP() << "no MIDI corpus: install the Debian packages simutrans-data and "
                        "openttd-openmsx (scripts/bootstrap does)";
    ASSERT_TRUE(midicsv_installed())
        << "the corpus is there but midicsv is not: run scripts/bootstrap";

    std::size_t events = 0, sysex = 0, lyrics = 0;
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.string());
        const auto file = read_midi(read_bytes(path));
        ASSERT_TRUE(file) << file.error().message();
        const auto [printed, status] = midicsv(path);
        ASSERT_EQ(status, 0) << printed;
        const std::vector<std::string> theirs = split_lines(printed);
        const std::vector<std::string> ours = as_csv(*file);
        // Comparing the shared length first makes the first differing line the one reported. The
        // size check afterwards catches a listing that merely goes on longer.
        const std::size_t common = std::min(ours.size(), theirs.size());
        for (std::size_t i = 0; i < common; ++i) ASSERT_EQ(ours[i], theirs[i]) << "line " << i + 1;
        ASSERT_EQ(ours.size(), theirs.size());
        for (const MidiTrack& track : file->tracks) {
            events += track.events.size();
            for (const MidiEvent& e : track.events) {
                sysex += e.kind == EventKind::SysEx;
                lyrics += e.kind == EventKind::Meta && e.status == 0x05;
            }
        }
    }
    // The corpus exercises what it is chosen for.
    EXPECT_GT(events, 0u);
    // System-exclusive events and lyrics must occur somewhere, or the comparison would pass
    // without having tried them.
    EXPECT_GT(sysex, 0u);
    EXPECT_GT(lyrics, 0u);
}

// Splitting at commas leaves the space that follows each one, so a type arrives as " Note_on_c"
// and would match no name untrimmed.
std::string_view trim_csv(std::string_view field) {
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    return field;
}

// What midicsv's listing says of a file's timing, read on its own terms: the seconds at which
// the last note ends, every note ending at its release (or when the sustain pedal lets it go, the
// key is struck again, or its track ends), every tick timed by the tempo events of all tracks.
// A drum hit (channel 10) sounds its kit time from its strike, whatever its release.
double seconds_of_last_note_end(const std::string& listing) {
    // One listing line. The values are the numbers after the type: format, track count and
    // division for a header; channel, key and velocity for a note.
    struct Row {
        int track;
        std::uint64_t tick;
        std::string type;
        std::vector<long> values;
    };
    std::vector<Row> rows;
    // Ticks per beat, taken from the header line. Starting at 1 keeps the divisions below defined
    // until then.
    double division = 1;
    std::vector<std::pair<std::uint64_t, double>> tempos;  // tick, microseconds per beat
    for (const std::string& line : split_lines(listing)) {
        std::istringstream in(line);
        std::string track, tick, type;
        if (!std::getline(in, track, ',') || !std::getline(in, tick, ',') ||
            !std::getline(in, type, ','))
            continue;
        Row row{std::stoi(track), std::stoull(tick), std::string(trim_csv(type)), {}};
        // This filter has to come before the values are converted, because other records hold
        // quoted text on which stol would throw.
        if (row.type != "Header" && row.type != "Tempo" && row.type != "Note_on_c" &&
            row.type != "Note_off_c" && row.type != "Control_c" && row.type != "End_track")
            continue;
        for (std::string value; std::getline(in, value, ',');)
            row.values.push_back(std::stol(value));
        if (row.type == "Header") division = static_cast<double>(row.values.at(2));
        if (row.type == "Tempo" && row.values.at(0) > 0)
            tempos.emplace_back(row.tick, static_cast<double>(row.values[0]));
        rows.push_back(std::move(row));
    }
    // Tempo events of all tracks form one map. The stable sort keeps listing order at equal ticks,
    // so the later one takes effect: the earlier spans zero ticks.
    std::ranges::stable_sort(tempos, {}, [](const auto& t) { return t.first; });
    // Adds up the stretches between tempo changes, each at the tempo in force, starting from the
    // standard default of 500000 microseconds per beat. With division 96 and a change to 250000 at
    // tick 96, tick 192 is at 0.5 + 0.25 = 0.75 seconds.
    const auto seconds = [&](std::uint64_t tick) {
        double at = 0, us = 500000;
        std::uint64_t from = 0;
        for (const auto& [t, value] : tempos) {
            if (t > tick) break;
            at += static_cast<double>(t - from) / division * us / 1e6;
            from = t;
            us = value;
        }
        return at + static_cast<double>(tick - from) / division * us / 1e6;
    };

    double last_end = 0;
    // The pointers refer into rows, which must not grow from here on.
    std::map<int, std::vector<const Row*>> by_track;
    for (const Row& row : rows) by_track[row.track].push_back(&row);
    for (const auto& [number, events] : by_track) {
        // Keys and pedals start afresh for each track, so a pedal in one track does not hold notes
        // of another on the same channel. A held key is down; a sustained one is released but kept
        // sounding by the pedal.
        std::array<std::array<bool, 128>, 16> held{}, sustained{};
        std::array<bool, 16> pedal{};
        const auto end = [&](std::uint64_t tick) { last_end = std::max(last_end, seconds(tick)); };
        for (const Row* row : events) {
            if (row->type == "End_track") {
                for (int c = 0; c < 16; ++c)
                    for (int k = 0; k < 128; ++k)
                        if (held[c][k] || sustained[c][k]) end(row->tick);
                continue;
            }
            // Drops the tempo rows, which have a single value, before three are read.
            if (row->values.size() < 3) continue;
            const auto c = static_cast<std::size_t>(row->values[0]);
            const auto k = static_cast<std::size_t>(row->values[1]);
            const long v = row->values[2];
            // Channels count from 0 in the listing, so 9 is channel 10. The kit time is in seconds
            // and is added after the tick is converted, so tempo does not stretch it.
            if (c == 9) {
                if (row->type == "Note_on_c" && v > 0)
                    last_end =
                        std::max(last_end, seconds(row->tick) +
                                               drum_hit(static_cast<std::uint8_t>(k)).seconds);
                continue;
            }
            if (row->type == "Note_on_c" && v > 0) {
                // Striking a key that still sounds ends its earlier note at this tick.
                if (sustained[c][k] || held[c][k]) end(row->tick);
                sustained[c][k] = false;
                held[c][k] = true;
            } else if (row->type == "Note_on_c" || row->type == "Note_off_c") {
                // A note on with velocity 0 is a release as well. A release of a key that is not
                // down is ignored, so a second one cannot end a note again.
                if (!held[c][k]) continue;
                held[c][k] = false;
                if (pedal[c])
                    sustained[c][k] = true;
                else
                    end(row->tick);
            } else if (row->type == "Control_c" && k == 64) {
                // Controller 64 is the sustain pedal, down from 64 upwards. Lifting it ends the
                // keys it was sustaining and leaves those still held alone. The old state is
                // needed for this test, so it is overwritten afterwards.
                if (v < 64 && pedal[c])
                    for (bool& s : sustained[c])
                        if (std::exchange(s, false)) end(row->tick);
                pedal[c] = v >= 64;
            }
        }
    }
    return last_end;
}

TEST(MidicsvOracle, EveryCorpusFileLastsAsLongAsItsTempoMapSays) {
    const std::vector<fs::path> files = corpus_files();
    if (files.empty())
        GTEST_SKIP() << "no MIDI corpus: install the Debian packages simutrans-data and "
                        "openttd-openmsx (scripts/bootstrap does)";
    ASSERT_TRUE(midicsv_installed())
        << "the corpus is there but midicsv is not: run scripts/bootstrap";
    std::size_t with_changes = 0;
    double widest = 0;
    fs::path widest_file;
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.string());
        const auto converted = song_from_midi(read_bytes(path));
        ASSERT_TRUE(converted) << converted.error().message();
        // A file counts as one with tempo changes when its conversion gave any warning.
        with_changes += !converted->warnings.empty();
        const auto program = program_from_converted(converted->document);
        ASSERT_TRUE(program) << program.error().message();
        // The song length is in beats and the tempo in beats per minute, so 240 beats at 120 last
        // 120 seconds.
        const double played = static_cast<double>(*program->song_length("song")) * 60.0 /
                              program->entry_song()->tempo;
        const auto [printed, status] = midicsv(path);
        ASSERT_EQ(status, 0) << printed;
        const double expected = seconds_of_last_note_end(printed);
        // The two may differ by half a percent, one second in a piece of 200.
        EXPECT_NEAR(played, expected, expected * 0.005);
        // With >= even a gap of exactly 0 records a file, so the summary has a name to print.
        if (std::abs(played / expected - 1) >= widest) {
            widest = std::abs(played / expected - 1);
            widest_file = path;
        }
    }
    std::printf("%zu files, %zu with tempo changes; widest gap %.3f %% (%s)\n", files.size(),
                with_changes, widest * 100, widest_file.filename().c_str());
    // The corpus holds files that change tempo while they play.
    EXPECT_GT(with_changes, 0u);
}

}  // namespace
}  // namespace track::midi
