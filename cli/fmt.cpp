// tallowhorn-cli fmt: documents in their canonical layout, in the ways editors and CI hooks call
// formatters: printed, rewritten in place (-w), checked (--check), or read from standard input
// ("-").

#include <fmt/format.h>

#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.hpp"
#include "engine/track/graph/read_source.hpp"
#include "engine/track/multisong/track_sections.hpp"
#include "filekeep/save_file.hpp"

namespace cli {
namespace {

enum class Mode { print, write, check };

// Generations of the replaced text a rewrite keeps, as the document layer keeps for a save.
constexpr std::size_t backup_generations = 1;

bool is_library(std::string_view file) {
    return file.starts_with("std:");
}

}  // namespace

int fmt(std::span<const std::string_view> args) {
    Mode mode = Mode::print;
    std::vector<std::string_view> files;
    for (const std::string_view arg : args) {
        if (arg == "-w" || arg == "--check") {
            const Mode wanted = arg == "-w" ? Mode::write : Mode::check;
            if (mode != Mode::print && mode != wanted) {
                print_error(
                    "tallowhorn-cli: fmt takes -w or --check, not both (see tallowhorn-cli "
                    "fmt --help)");
                return exit_usage;
            }
            mode = wanted;
        } else if (arg.size() > 1 && arg.front() == '-') {
            print_error(fmt::format(
                "tallowhorn-cli: unknown fmt option '{}' (see tallowhorn-cli fmt --help)", arg));
            return exit_usage;
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        print_error(
            "tallowhorn-cli: fmt needs a FILE, or - for standard input (see tallowhorn-cli "
            "fmt --help)");
        return exit_usage;
    }
    for (const std::string_view file : files) {
        if (mode == Mode::write && (file == "-" || is_library(file))) {
            print_error(
                fmt::format("tallowhorn-cli: fmt -w cannot rewrite '{}' (see "
                            "tallowhorn-cli fmt --help)",
                            file));
            return exit_usage;
        }
    }

    int status = exit_ok;
    // With several files a failure names its file; one file's failure reads as it always has.
    auto fail = [&](std::string_view file, const std::string& message) {
        print_error(files.size() > 1 ? fmt::format("{}: {}", file, message) : message);
        status = exit_failed;
    };
    for (const std::string_view file : files) {
        std::string text;
        if (file == "-") {
            text.assign(std::istreambuf_iterator<char>(std::cin), {});
        } else {
            auto read = track::read_source(std::filesystem::path(file));
            if (!read) {
                fail(file, read.error().message());
                continue;
            }
            text = std::move(*read);
        }
        // A document that does not parse is left as it is: its text is never lost.
        const auto document = track::multisong::TrackDocument::parse_with(text, false);
        if (!document) {
            fail(file, document.error().message());
            continue;
        }
        const std::string canonical = document->serialize();
        switch (mode) {
            case Mode::print:
                print_out(canonical);
                break;
            case Mode::check:
                if (canonical != text) {
                    print_out(fmt::format("{}\n", file == "-" ? "<stdin>" : file));
                    status = exit_failed;
                }
                break;
            case Mode::write:
                if (canonical == text) break;
                if (auto saved = filekeep::save_file(std::filesystem::path(file), canonical,
                                                     backup_generations);
                    !saved)
                    fail(file,
                         fmt::format("could not write '{}': {}", file, saved.error().message()));
                break;
        }
    }
    return status;
}

}  // namespace cli
