#include "sectioned/source_loader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/text.hpp"

namespace sectioned {

namespace {

common::TextError system_error(int code) {
    return common::TextError(std::system_category().message(code));
}

}  // namespace

std::expected<std::string, common::TextError> read_text_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(system_error(errno));
    std::string text;
    char buffer[1 << 16];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            ::close(fd);
            return std::unexpected(system_error(code));
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!common::is_valid_utf8(text))
        return std::unexpected(common::TextError("stream did not contain valid UTF-8"));
    return text;
}

Loader make_loader(StdLookup std_lookup, FileReader reader, SkipHandler on_skip) {
    return [std_lookup = std::move(std_lookup), reader = std::move(reader),
            on_skip = std::move(on_skip)](const std::filesystem::path& path,
                                          bool) -> std::optional<std::string> {
        const auto skip = [&](SkipReason reason, std::optional<common::TextError> error = {}) {
            if (on_skip) on_skip(SkippedImport{path, reason, std::move(error)});
            return std::nullopt;
        };
        const std::string& text = path.native();
        if (common::is_valid_utf8(text) && text.starts_with("std:")) {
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
