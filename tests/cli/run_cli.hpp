#pragma once
// Runs tallowhorn-cli as a child process without a shell and collects what it did.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace cli_test {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The tool with `args`; its stdout and stderr go through files in `scratch`, and its stdin comes
// from `input` when given. A run that would hang is ended by SIGALRM after `deadline_seconds`
// (status -1) when that is not 0.
inline Outcome run_cli(const std::filesystem::path& scratch, std::vector<std::string> args,
                       unsigned deadline_seconds = 0, const std::filesystem::path& input = {}) {
    args.insert(args.begin(), TALLOWHORN_CLI);
    const std::filesystem::path out = scratch / "stdout", err = scratch / "stderr";
    const pid_t child = ::fork();
    if (child == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(o, 1);
        ::dup2(e, 2);
        if (!input.empty()) ::dup2(::open(input.c_str(), O_RDONLY), 0);
        if (deadline_seconds != 0) ::alarm(deadline_seconds);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
}

}  // namespace cli_test
