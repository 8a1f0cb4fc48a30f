#include "cli/interrupt_watch.hpp"

#include <signal.h>

#include <array>
#include <csignal>

namespace cli {
namespace {

constexpr std::array<int, 3> watched = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t caught = 0;
std::array<struct sigaction, watched.size()> previous{};

extern "C" void note_signal(int number) {
    if (caught == 0) caught = number;
}

}  // namespace

InterruptWatch::InterruptWatch() {
    caught = 0;
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    // The handler is taken down as it runs: the second signal has its default effect.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    for (std::size_t i = 0; i < watched.size(); ++i) ::sigaction(watched[i], &action, &previous[i]);
}

InterruptWatch::~InterruptWatch() {
    for (std::size_t i = 0; i < watched.size(); ++i) ::sigaction(watched[i], &previous[i], nullptr);
}

int InterruptWatch::signal() const {
    return caught;
}

}  // namespace cli
