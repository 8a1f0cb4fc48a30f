#pragma once
// The usual import loader: built-in "std:" libraries through a lookup the caller supplies, files
// through a reader, URLs never fetched. Whatever cannot be had is skipped; the caller hears of
// each skip when it wants to report some of them.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "sectioned/imports.hpp"

namespace sectioned {

// Bytes a document file may hold at most: far above any written by hand or converted, and small
// enough that a stray multi-gigabyte file fails at once instead of filling memory.
inline constexpr std::uint64_t max_document_bytes = std::uint64_t{64} << 20;

// The whole file as UTF-8 text, or the system's error (or a note that it is not UTF-8, or
// "larger than 64 MiB" above `max_document_bytes`).
std::expected<std::string, common::TextError> read_text_file(const std::filesystem::path& path);

// The built-in text of a full "std:" name, or nothing for an unknown name.
using StdLookup = std::function<std::optional<std::string>(std::string_view name)>;
using FileReader =
    std::function<std::expected<std::string, common::TextError>(const std::filesystem::path&)>;

enum class SkipReason {
    UnknownStd,  // a "std:" name the lookup does not know
    NotFetched,  // a URL: nothing is fetched over a network
    Unreadable,  // the reader failed; `error` says why
};

struct SkippedImport {
    std::filesystem::path path;
    SkipReason reason;
    std::optional<common::TextError> error;
};

using SkipHandler = std::function<void(const SkippedImport&)>;

// A path that is valid UTF-8 starting with "std:" goes to `std_lookup`; one containing "://" is
// skipped; any other is read by `reader`. The refresh flag is not used.
Loader make_loader(StdLookup std_lookup, FileReader reader = read_text_file,
                   SkipHandler on_skip = {});

}  // namespace sectioned
