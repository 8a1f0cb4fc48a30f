// Edge counters for libFuzzer from code built by g++ (which the C++23 library needs): g++ emits a
// call to __sanitizer_cov_trace_pc at every edge, which this file turns into a hashed 8-bit
// counter registered with libFuzzer. Must itself be built without coverage instrumentation.

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t slots = std::size_t{1} << 16;
alignas(64) std::uint8_t counters[slots];
// One (pc, flags) pair per counter; the "pc" is the slot number, which is all the fuzzer needs.
std::uintptr_t pc_table[2 * slots];

}  // namespace

extern "C" void __sanitizer_cov_8bit_counters_init(std::uint8_t* start, std::uint8_t* stop);
extern "C" void __sanitizer_cov_pcs_init(const std::uintptr_t* start, const std::uintptr_t* stop);

__attribute__((constructor)) static void register_counters() {
    for (std::size_t i = 0; i < slots; ++i) pc_table[2 * i] = i + 1;
    __sanitizer_cov_8bit_counters_init(counters, counters + slots);
    __sanitizer_cov_pcs_init(pc_table, pc_table + 2 * slots);
}

extern "C" __attribute__((no_sanitize_address)) void __sanitizer_cov_trace_pc() {
    auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    pc ^= pc >> 17;
    pc *= 0x9E3779B97F4A7C15ull;
    ++counters[(pc >> 40) & (slots - 1)];
}

// g++ also reports float comparisons, which libFuzzer does not take.
extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}
