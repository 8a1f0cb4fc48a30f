#pragma once
// What the fuzz targets share: how one input becomes several documents, the sample files a
// rendered document is served from memory, and how a target reports a broken property.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/system/sample_loader.hpp"

namespace fuzz {

// The entry document's name among the sources of `split_sources`.
inline constexpr std::string_view main_source = "main.track";

// Prints what broke with the text it broke on, and aborts so that libFuzzer keeps the input.
[[noreturn]] inline void fail(std::string_view what, std::string_view text = {}) {
    std::fprintf(stderr, "%.*s\n--- text ---\n%.*s\n--- end ---\n", int(what.size()), what.data(),
                 int(text.size()), text.data());
    std::abort();
}

// The input as (name, text) sources: everything before the first line "==> NAME" is the entry
// document `main_source`, and each such line starts a source of that name, e.g.
//   @import lib.track
//   ...
//   ==> lib.track
//   ...
inline std::vector<std::pair<std::string, std::string>> split_sources(std::string_view input) {
    constexpr std::string_view marker = "==> ";
    std::vector<std::pair<std::string, std::string>> sources;
    sources.emplace_back(main_source, std::string());
    std::size_t at = 0;
    while (at < input.size()) {
        std::size_t end = input.find('\n', at);
        end = end == std::string_view::npos ? input.size() : end + 1;
        const std::string_view line = input.substr(at, end - at);
        if (line.starts_with(marker)) {
            std::string_view name = line.substr(marker.size());
            while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
                name.remove_suffix(1);
            sources.emplace_back(std::string(name), std::string());
        } else {
            sources.back().second.append(line);
        }
        at = end;
    }
    return sources;
}

// Whether the text may hold a number that is not finite or overflows: the words inf and nan (which
// the format reads as numbers), an exponent, or a run of more than 30 digits. Such a document may
// rightly render non-finite samples, which the engine passes on as they are.
inline bool may_hold_extreme_numbers(std::string_view text) {
    int digits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = static_cast<char>(text[i] | 0x20);
        if (text[i] >= '0' && text[i] <= '9') {
            if (++digits > 30) return true;
            continue;
        }
        const bool after_digit = digits > 0;
        digits = 0;
        if (i + 2 < text.size() && (c == 'n' || c == 'i')) {
            const char c1 = static_cast<char>(text[i + 1] | 0x20);
            const char c2 = static_cast<char>(text[i + 2] | 0x20);
            if ((c == 'n' && c1 == 'a' && c2 == 'n') || (c == 'i' && c1 == 'n' && c2 == 'f'))
                return true;
        }
        if (after_digit && c == 'e') return true;
    }
    return false;
}

// Sample files from memory: every path names a short sound made from the path's text (its
// length and shape vary with it), except that a path containing "missing" does not open and one
// containing "broken" does not decode.
class FuzzSamples final : public engine::system::SampleLoader {
public:
    std::expected<std::vector<float>, engine::system::SampleLoadError> load(
        const std::filesystem::path& path) const override {
        using engine::system::SampleLoadError;
        const std::string& text = path.native();
        if (text.find("missing") != std::string::npos)
            return std::unexpected(SampleLoadError::open("No such file or directory"));
        if (text.find("broken") != std::string::npos)
            return std::unexpected(SampleLoadError::decode("not an audio file"));
        std::uint32_t hash = 2166136261u;
        for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        // From empty to about a tenth of a second, a saw of some period.
        std::vector<float> samples(hash % 4500);
        const std::uint32_t period = 2 + (hash >> 16) % 200;
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<float>(i % period) / static_cast<float>(period) * 2.0f - 1.0f;
        return samples;
    }
};

}  // namespace fuzz
