// Preloaded into a program (LD_PRELOAD) with FAKE_CPUS=N set, makes it see a machine of N CPUs
// that it may all run on: the affinity mask and the processor counts say N, whatever the real
// machine has. Tests use it to run a command as it runs on machines of other sizes.

#include <dlfcn.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

int fake_count() {
    const char* text = std::getenv("FAKE_CPUS");
    if (text == nullptr) return 0;
    const int count = std::atoi(text);
    return count > 0 ? count : 0;
}

}  // namespace

extern "C" int sched_getaffinity(pid_t pid, std::size_t size, cpu_set_t* set) {
    const int count = fake_count();
    if (count == 0) {
        using Real = int (*)(pid_t, std::size_t, cpu_set_t*);
        static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "sched_getaffinity"));
        return real(pid, size, set);
    }
    if (size * 8 < static_cast<std::size_t>(count)) {
        errno = EINVAL;
        return -1;
    }
    std::memset(set, 0, size);
    for (int cpu = 0; cpu < count; ++cpu) CPU_SET_S(static_cast<std::size_t>(cpu), size, set);
    return 0;
}

extern "C" int get_nprocs() {
    const int count = fake_count();
    return count > 0 ? count : static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
}

extern "C" int get_nprocs_conf() {
    const int count = fake_count();
    return count > 0 ? count : static_cast<int>(::sysconf(_SC_NPROCESSORS_CONF));
}
