/*
 * Writes text by its length, so views need no terminating null; stdout is flushed on each call.
 */
#include <cstdio>

#include "cli/commands.hpp"

namespace cli {

void print_error(std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
}

void print_out(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace cli
