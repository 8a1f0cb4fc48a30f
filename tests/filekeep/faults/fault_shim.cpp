// Loaded with LD_PRELOAD into a process that saves, this library makes one kind of system call
// fail, the way a dying disk, a network file system or a mount without modes would:
//
//   TALLOWHORN_FAULT_CALL   fsync, close, fchmod, fchown, fsetxattr or rename
//   TALLOWHORN_FAULT_MATCH  the call fails only on a file whose path holds this (for rename, the
//                           new name); a descriptor's path comes from /proc/self/fd
//   TALLOWHORN_FAULT_ON     "folder" or "file": only descriptors of that kind fail (default both)
//   TALLOWHORN_FAULT_ERRNO  the error, as a number
//   TALLOWHORN_FAULT_SKIP   matching calls that still succeed first (default 0)
//
// Every other call goes through to the C library.

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string_view>

namespace {

std::atomic<int> skipped{0};

// Whether the call `call` on `path` is to fail; sets errno when it is.
bool fails(const char* call, const char* path) {
    const char* wanted = ::getenv("TALLOWHORN_FAULT_CALL");
    const char* match = ::getenv("TALLOWHORN_FAULT_MATCH");
    if (wanted == nullptr || match == nullptr || path == nullptr || ::strcmp(wanted, call) != 0)
        return false;
    if (std::string_view(path).find(match) == std::string_view::npos) return false;
    const char* skip = ::getenv("TALLOWHORN_FAULT_SKIP");
    if (skip != nullptr && skipped.fetch_add(1) < ::atoi(skip)) return false;
    const char* code = ::getenv("TALLOWHORN_FAULT_ERRNO");
    errno = code != nullptr ? ::atoi(code) : EIO;
    return true;
}

bool fd_fails(const char* call, int fd) {
    if (const char* on = ::getenv("TALLOWHORN_FAULT_ON")) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return false;
        if (S_ISDIR(st.st_mode) != (::strcmp(on, "folder") == 0)) return false;
    }
    char link[64];
    char path[4096];
    ::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n < 0) return false;
    path[n] = '\0';
    return fails(call, path);
}

template <class F>
F next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int fsync(int fd) {
    static const auto real = next<int (*)(int)>("fsync");
    if (fd_fails("fsync", fd)) return -1;
    return real(fd);
}

int close(int fd) {
    static const auto real = next<int (*)(int)>("close");
    if (fd_fails("close", fd)) {
        // The descriptor is gone all the same, as after a real failed close.
        const int code = errno;
        real(fd);
        errno = code;
        return -1;
    }
    return real(fd);
}

int fchmod(int fd, mode_t mode) {
    static const auto real = next<int (*)(int, mode_t)>("fchmod");
    if (fd_fails("fchmod", fd)) return -1;
    return real(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group) {
    static const auto real = next<int (*)(int, uid_t, gid_t)>("fchown");
    if (fd_fails("fchown", fd)) return -1;
    return real(fd, owner, group);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
    static const auto real = next<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr");
    if (fd_fails("fsetxattr", fd)) return -1;
    return real(fd, name, value, size, flags);
}

int rename(const char* from, const char* to) {
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    if (fails("rename", to)) return -1;
    return real(from, to);
}

}  // extern "C"
