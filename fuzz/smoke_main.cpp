// A driver for a fuzz target without libFuzzer, for the test suite: it runs the target on every
// seed once, then for a few seconds on mutations of them (bytes flipped, runs copied, cut or
// inserted, dictionary words put in, two seeds spliced), with a fixed random seed so that a run
// can be repeated. Blind, unlike libFuzzer's coverage-guided search (scripts/fuzz), but built
// with the suite's own sanitizer builds, so it costs no build of its own.
//
//   fuzz_smoke_TARGET [-seconds=N] [-max_len=N] [-dict=FILE] [-seed=N] FILE_OR_FOLDER...
//
// Before each run the input is written to ./fuzz-smoke-input, where it stays when the target
// aborts, and a run that takes more than 20 seconds is stopped by an alarm.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The words of a libFuzzer dictionary: the quoted part of each line, with \\, \" and \xNN.
std::vector<Bytes> read_dictionary(const std::filesystem::path& path) {
    std::vector<Bytes> words;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t open = line.find('"');
        const std::size_t close = line.rfind('"');
        if (line.starts_with('#') || open == std::string::npos || close <= open) continue;
        Bytes word;
        for (std::size_t i = open + 1; i < close; ++i) {
            if (line[i] == '\\' && i + 1 < close && line[i + 1] == 'x' && i + 3 < close) {
                word.push_back(
                    static_cast<std::uint8_t>(std::stoi(line.substr(i + 2, 2), nullptr, 16)));
                i += 3;
            } else if (line[i] == '\\' && i + 1 < close) {
                word.push_back(static_cast<std::uint8_t>(line[++i]));
            } else {
                word.push_back(static_cast<std::uint8_t>(line[i]));
            }
        }
        if (!word.empty()) words.push_back(std::move(word));
    }
    return words;
}

class Mutator {
public:
    Mutator(std::uint32_t seed, const std::vector<Bytes>& seeds, std::vector<Bytes> words)
        : random_(seed), seeds_(seeds), words_(std::move(words)) {}

    Bytes next(std::size_t max_len) {
        Bytes input = seeds_[below(seeds_.size())];
        for (std::size_t n = 1 + below(4); n > 0; --n) mutate(input);
        if (input.size() > max_len) input.resize(max_len);
        return input;
    }

private:
    std::size_t below(std::size_t n) {
        return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
    }

    void mutate(Bytes& input) {
        const std::size_t at = below(input.size() + 1);
        switch (below(6)) {
            case 0:  // flip a bit
                if (!input.empty()) input[below(input.size())] ^= std::uint8_t(1u << below(8));
                break;
            case 1: {  // a byte of a value that tends to matter
                static constexpr std::uint8_t values[] = {0,   1,   0x7f, 0x80, 0xff, '0', '9',
                                                          '-', '.', ' ',  '\n', '@',  '#'};
                if (!input.empty()) input[below(input.size())] = values[below(std::size(values))];
                break;
            }
            case 2:  // cut a run
                if (!input.empty()) {
                    const std::size_t from = below(input.size());
                    const std::size_t count =
                        1 + below(std::min<std::size_t>(64, input.size() - from));
                    input.erase(input.begin() + from, input.begin() + from + count);
                }
                break;
            case 3:  // copy a run elsewhere
                if (!input.empty()) {
                    const std::size_t from = below(input.size());
                    const std::size_t count =
                        1 + below(std::min<std::size_t>(64, input.size() - from));
                    const Bytes run(input.begin() + from, input.begin() + from + count);
                    input.insert(input.begin() + at, run.begin(), run.end());
                }
                break;
            case 4:  // a dictionary word
                if (!words_.empty()) {
                    const Bytes& word = words_[below(words_.size())];
                    input.insert(input.begin() + at, word.begin(), word.end());
                }
                break;
            default: {  // the start of this one, the rest of another
                const Bytes& other = seeds_[below(seeds_.size())];
                const std::size_t from = below(other.size() + 1);
                input.resize(at);
                input.insert(input.end(), other.begin() + from, other.end());
            }
        }
    }

    std::mt19937 random_;
    const std::vector<Bytes>& seeds_;
    std::vector<Bytes> words_;
};

void run(const Bytes& input) {
    {
        std::ofstream out("fuzz-smoke-input", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size()));
    }
    alarm(20);
    LLVMFuzzerTestOneInput(input.data(), input.size());
    alarm(0);
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 5;
    std::size_t max_len = 8192;
    std::uint32_t seed = 1;
    std::vector<Bytes> words;
    std::vector<Bytes> seeds;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("-seconds=")) {
            seconds = std::atof(argv[i] + 9);
        } else if (arg.starts_with("-max_len=")) {
            max_len = std::strtoull(argv[i] + 9, nullptr, 10);
        } else if (arg.starts_with("-seed=")) {
            seed = static_cast<std::uint32_t>(std::strtoul(argv[i] + 6, nullptr, 10));
        } else if (arg.starts_with("-dict=")) {
            words = read_dictionary(argv[i] + 6);
        } else if (std::filesystem::is_directory(arg)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(arg))
                if (entry.is_regular_file()) files.push_back(entry.path());
            std::ranges::sort(files);  // the same order on every machine
            for (const auto& file : files) seeds.push_back(read_bytes(file));
        } else {
            seeds.push_back(read_bytes(arg));
        }
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "no seeds given\n");
        return 2;
    }
    for (Bytes& input : seeds)
        if (input.size() > max_len) input.resize(max_len);
    for (const Bytes& input : seeds) run(input);

    Mutator mutator(seed, seeds, std::move(words));
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::size_t runs = 0;
    while (std::chrono::steady_clock::now() < until) {
        run(mutator.next(max_len));
        ++runs;
    }
    std::printf("%zu seeds, %zu mutated inputs, nothing found\n", seeds.size(), runs);
    std::filesystem::remove("fuzz-smoke-input");
    return 0;
}
