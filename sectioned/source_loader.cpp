/*
 * Reads document files under a size cap and a UTF-8 check, and builds the closure that turns an
 * import path into source text. The closure tries library lookup, URL refusal and file reading in
 * that order, so each branch relies on the earlier ones not having matched.
 */
#include "sectioned/source_loader.hpp"

#include <fmt/format.h>

#include <cerrno>

#include "common/read_file.hpp"
#include "common/text.hpp"

namespace sectioned {

std::expected<std::string, common::TextError> read_text_file(const std::filesystem::path& path) {
    auto text = common::read_file(path, max_document_bytes);
    // Tested before the general case so that the message can name the limit: 64 << 20 bytes
    // shifted back by 20 gives 64.
    if (!text && text.error().code() == EFBIG)
        return std::unexpected(
            common::TextError(fmt::format("larger than {} MiB", max_document_bytes >> 20)));
    if (!text) return std::unexpected(common::TextError(text.error().message()));
    if (!common::is_valid_utf8(*text))
        return std::unexpected(common::TextError("stream did not contain valid UTF-8"));
    return std::move(*text);
}

Loader make_loader(StdLookup std_lookup, FileReader reader, SkipHandler on_skip) {
    return [std_lookup = std::move(std_lookup), reader = std::move(reader),
            on_skip = std::move(on_skip)](const std::filesystem::path& path,
                                          bool) -> std::optional<std::string> {
        // Returns nullopt itself, so a branch can report and leave in one statement.
        const auto skip = [&](SkipReason reason, std::optional<common::TextError> error = {}) {
            if (on_skip) on_skip(SkippedImport{path, reason, std::move(error)});
            return std::nullopt;
        };
        const std::string& text = path.native();
        if (common::is_valid_utf8(text) && text.starts_with("std:")) {
            // Calling an empty std::function throws, so a missing lookup counts as one that knows
            // no name.
            if (auto source = std_lookup ? std_lookup(text) : std::nullopt) return source;
            return skip(SkipReason::UnknownStd);
        }
        if (is_url(display_path(path))) return skip(SkipReason::NotFetched);
        auto read = reader(path);
        if (!read) return skip(SkipReason::Unreadable, std::move(read.error()));
        return std::move(*read);
    };
}

}  // namespace sectioned
