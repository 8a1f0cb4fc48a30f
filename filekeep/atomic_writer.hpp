#pragma once
// The atomic replacement of a file, written piece by piece: the pieces go to the sibling
// "<name>.new", and only commit() flushes it to disk and renames it over the target. A writer
// dropped before a successful commit removes its temporary file, so the target keeps its old bytes
// whatever fails. For output too large to assemble in memory first.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>

#include "filekeep/io_error.hpp"

namespace filekeep {

class AtomicWriter {
public:
    // Creates (or truncates) the temporary sibling of `path`.
    static std::expected<AtomicWriter, IoError> open(const std::filesystem::path& path);

    AtomicWriter(AtomicWriter&& other) noexcept;
    AtomicWriter& operator=(AtomicWriter&& other) noexcept;
    AtomicWriter(const AtomicWriter&) = delete;
    AtomicWriter& operator=(const AtomicWriter&) = delete;
    ~AtomicWriter();

    // Appends `bytes` at the end of what was written.
    std::expected<void, IoError> append(std::string_view bytes);
    // Overwrites bytes already written, from `offset` (a header filled in at the end).
    std::expected<void, IoError> write_at(std::uint64_t offset, std::string_view bytes);
    // Flushes the file to disk, gives it the permissions of the file it replaces and renames it
    // over the target. After a failure the temporary file is gone and the target untouched.
    std::expected<void, IoError> commit();

private:
    AtomicWriter(std::filesystem::path target, std::filesystem::path temp, int fd)
        : target_(std::move(target)), temp_(std::move(temp)), fd_(fd) {}
    void discard();

    std::filesystem::path target_;
    std::filesystem::path temp_;
    int fd_ = -1;  // -1 once committed or discarded
};

}  // namespace filekeep
