// Our reader against Debian's midicsv on real-world files: every event of every track, with its
// absolute tick and its values, must be what midicsv prints for the same file. The corpus is the
// MIDI music of the Debian packages simutrans-data and openttd-openmsx (scripts/bootstrap
// installs them and midicsv).

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/track/midi/midi_reader.hpp"

namespace track::midi {
namespace {

namespace fs = std::filesystem;

const std::vector<fs::path> corpus_dirs = {"/usr/share/games/simutrans/music",
                                           "/usr/share/games/openttd/baseset/openmsx"};

std::vector<fs::path> corpus_files() {
    std::vector<fs::path> files;
    for (const fs::path& dir : corpus_dirs) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir, ec))
            if (entry.path().extension() == ".mid") files.push_back(entry.path());
    }
    std::ranges::sort(files);
    return files;
}

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// What midicsv prints for the file, and its exit status.
std::pair<std::string, int> midicsv(const fs::path& path) {
    std::string out;
    FILE* pipe = ::popen(("midicsv " + shell_quoted(path.string()) + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {"", -1};
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = ::pclose(pipe);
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

std::string byte_list(const std::string& payload) {
    std::string out = std::to_string(payload.size());
    for (unsigned char c : payload) out += ", " + std::to_string(c);
    return out;
}

unsigned byte_at(const std::string& payload, std::size_t i) {
    return static_cast<unsigned char>(payload[i]);
}

std::string meta_line(const MidiEvent& e) {
    static const char* const text_kinds[] = {
        "Text_t",  "Copyright_t", "Title_t",    "Instrument_name_t",
        "Lyric_t", "Marker_t",    "Cue_point_t"};
    const std::string& p = e.payload;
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
            if (e.status == meta_end_of_track) return "End_track";
            return meta_line(e);
        case EventKind::SysEx:
            return "System_exclusive, " + byte_list(e.payload);
        case EventKind::Escape:
            return "System_exclusive_packet, " + byte_list(e.payload);
        case EventKind::Channel:
            break;
    }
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
            return "Pitch_bend_c, " + c + ", " + std::to_string(e.data1 | e.data2 << 7);
    }
}

// Our reading in midicsv's layout.
std::vector<std::string> as_csv(const MidiFile& file) {
    std::vector<std::string> lines;
    lines.push_back("0, 0, Header, " + std::to_string(file.header.format) + ", " +
                    std::to_string(file.header.track_count) + ", " +
                    std::to_string(file.header.division));
    for (std::size_t t = 0; t < file.tracks.size(); ++t) {
        const std::string number = std::to_string(t + 1);
        lines.push_back(number + ", 0, Start_track");
        for (const MidiEvent& event : file.tracks[t].events)
            lines.push_back(number + ", " + std::to_string(event.tick) + ", " + event_line(event));
    }
    lines.push_back("0, 0, End_of_file");
    return lines;
}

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
    EXPECT_GT(sysex, 0u);
    EXPECT_GT(lyrics, 0u);
}

}  // namespace
}  // namespace track::midi
