// Writes the example audio files of the repository as 16-bit WAV: short, gentle synthetic tones
// made from nothing but arithmetic, so that they can be remade at any time. `regenerate`
// compiles this, runs it and encodes the results.
//
//     tones <folder>   writes bell-arpeggio.wav, plucked-tune.wav, organ-chord.wav, soft-pad.wav

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

struct Audio {
    unsigned rate;
    unsigned channels;
    std::vector<double> samples;  // interleaved

    Audio(unsigned r, unsigned c, double seconds)
        : rate(r), channels(c), samples(static_cast<std::size_t>(seconds * r) * c, 0.0) {}
    std::size_t frames() const { return samples.size() / channels; }
    // Adds a mono note at `start` seconds, panned (-1 left .. 1 right, equal power). Its last
    // 0.4 s fade out, so that a note still ringing at its end does not click.
    void add(const std::vector<double>& mono, double start, double pan = 0.0) {
        const double angle = (pan + 1.0) * std::numbers::pi / 4.0;
        const double gains[2] = {std::cos(angle), std::sin(angle)};
        const auto offset = static_cast<std::size_t>(start * rate);
        const std::size_t release = std::min<std::size_t>(mono.size(), rate * 2 / 5);
        for (std::size_t i = 0; i < mono.size() && offset + i < frames(); ++i) {
            const std::size_t left = mono.size() - 1 - i;
            const double fade = left < release ? static_cast<double>(left) / release : 1.0;
            for (unsigned c = 0; c < channels; ++c)
                samples[(offset + i) * channels + c] +=
                    fade * mono[i] * (channels == 2 ? gains[c] : 1.0);
        }
    }
    // Scales to a peak of `peak` and fades the last 50 ms so that nothing clicks.
    void finish(double peak) {
        double max = 0.0;
        for (double x : samples) max = std::max(max, std::abs(x));
        const std::size_t fade = rate / 20;
        for (std::size_t f = 0; f < frames(); ++f) {
            const std::size_t left = frames() - 1 - f;
            const double g = left < fade ? static_cast<double>(left) / fade : 1.0;
            for (unsigned c = 0; c < channels; ++c)
                samples[f * channels + c] *= (max > 0 ? peak / max : 0.0) * g;
        }
    }
};

double note(int semitones_from_a4) {
    return 440.0 * std::pow(2.0, semitones_from_a4 / 12.0);
}

// A struck bell: a few inharmonic partials, each dying away at its own rate.
std::vector<double> bell(double hz, double seconds, unsigned rate) {
    const struct {
        double ratio, gain, decay;
    } partials[] = {
        {1.0, 1.0, 1.2}, {2.0, 0.5, 2.0}, {2.76, 0.35, 3.0}, {5.4, 0.15, 6.0}, {8.93, 0.06, 9.0}};
    std::vector<double> out(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double attack = std::min(1.0, t * 400.0);
        for (const auto& p : partials)
            out[i] +=
                attack * p.gain * std::exp(-p.decay * t) * std::sin(two_pi * hz * p.ratio * t);
    }
    return out;
}

// A plucked string (Karplus-Strong) from a noise burst of a fixed, repeatable sequence.
std::vector<double> pluck(double hz, double seconds, unsigned rate, std::uint32_t& seed) {
    const auto period = static_cast<std::size_t>(std::round(rate / hz));
    std::vector<double> line(period);
    for (double& x : line) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        x = static_cast<double>(seed) / 4294967296.0 * 2.0 - 1.0;
    }
    // A softer pick: the burst smoothed a little, so the attack is less bright.
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t k = 1; k < period; ++k) line[k] = 0.5 * (line[k] + line[k - 1]);
    std::vector<double> out(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::size_t k = i % period;
        const double next = line[(k + 1) % period];
        out[i] = line[k];
        line[k] = 0.996 * 0.5 * (line[k] + next);
    }
    return out;
}

// An organ voice: drawbar-like harmonics with a gentle swell.
std::vector<double> organ(double hz, double seconds, unsigned rate) {
    const double harmonics[][2] = {{1, 1.0}, {2, 0.6}, {3, 0.35}, {4, 0.2}, {6, 0.1}};
    std::vector<double> out(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double swell = std::min(1.0, t / 0.3) * std::min(1.0, (seconds - t) / 0.6);
        const double tremolo = 1.0 + 0.08 * std::sin(two_pi * 5.5 * t);
        for (const auto& h : harmonics)
            out[i] += swell * tremolo * h[1] * std::sin(two_pi * hz * h[0] * t);
    }
    return out;
}

// A soft pad: two slightly detuned sines per note, slow in and out.
std::vector<double> pad(double hz, double seconds, unsigned rate) {
    std::vector<double> out(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double envelope = std::sin(std::numbers::pi * t / seconds);
        out[i] = envelope * envelope *
                 (std::sin(two_pi * hz * 0.998 * t) + std::sin(two_pi * hz * 1.002 * t) +
                  0.3 * std::sin(two_pi * hz * 2.0 * t));
    }
    return out;
}

void put(std::ofstream& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool write_wav(const std::filesystem::path& path, const Audio& audio) {
    std::ofstream out(path, std::ios::binary);
    const auto data_bytes = static_cast<std::uint32_t>(audio.samples.size() * 2);
    out.write("RIFF", 4);
    put(out, 36 + data_bytes, 4);
    out.write("WAVEfmt ", 8);
    put(out, 16, 4);
    put(out, 1, 2);
    put(out, audio.channels, 2);
    put(out, audio.rate, 4);
    put(out, audio.rate * audio.channels * 2, 4);
    put(out, audio.channels * 2, 2);
    put(out, 16, 2);
    out.write("data", 4);
    put(out, data_bytes, 4);
    for (double x : audio.samples) {
        const auto v = static_cast<std::int16_t>(std::lround(std::clamp(x, -1.0, 1.0) * 32767.0));
        put(out, static_cast<std::uint16_t>(v), 2);
    }
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tones <folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    bool ok = true;

    {  // C major arpeggio of bells, wandering from left to right.
        Audio audio(44100, 2, 4.5);
        const int steps[] = {-9, -5, -2, 3, 7, 3, -2, -5};
        for (int i = 0; i < 8; ++i)
            audio.add(bell(note(steps[i]), 2.5, 44100), i * 0.25, -0.6 + i * 0.17);
        audio.finish(0.7);
        ok = write_wav(folder / "bell-arpeggio.wav", audio) && ok;
    }
    {  // A little plucked tune in A minor.
        Audio audio(44100, 2, 5.0);
        const int steps[] = {0, 3, 7, 12, 10, 7, 3, 5, 7, 3, 0, -2, 0};
        std::uint32_t seed = 0x2545F491;
        for (int i = 0; i < 13; ++i)
            audio.add(pluck(note(steps[i] - 12), 1.2, 44100, seed), i * 0.3, i % 2 ? 0.3 : -0.3);
        audio.finish(0.7);
        ok = write_wav(folder / "plucked-tune.wav", audio) && ok;
    }
    {  // An F major organ chord.
        Audio audio(44100, 1, 3.5);
        for (int step : {-16, -4, 0, 3}) audio.add(organ(note(step), 3.5, 44100), 0.0);
        audio.finish(0.6);
        ok = write_wav(folder / "organ-chord.wav", audio) && ok;
    }
    {  // A soft pad on D, then G.
        Audio audio(22050, 1, 3.0);
        for (int step : {-7, -3, 0}) audio.add(pad(note(step), 1.6, 22050), 0.0);
        for (int step : {-2, 2, 5}) audio.add(pad(note(step), 1.6, 22050), 1.4);
        audio.finish(0.6);
        ok = write_wav(folder / "soft-pad.wav", audio) && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "tones: could not write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
