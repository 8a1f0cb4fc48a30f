#pragma once
// Ctrl-C, a closed terminal or a polite kill while a long command runs: the first such signal
// (SIGINT, SIGTERM, SIGHUP) is only noted, so that the command stops at its next step, removes
// what it was writing and exits as shells expect; a second one ends the process at once, by the
// signal's default action.

namespace cli {

class InterruptWatch {
public:
    // Takes over the three signals until destroyed; one watch at a time.
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // The signal that came first, or 0.
    int signal() const;
    // What a shell expects of a command that a signal ended: 128 + its number (130 for SIGINT).
    static int exit_status(int signal) { return 128 + signal; }
};

}  // namespace cli
