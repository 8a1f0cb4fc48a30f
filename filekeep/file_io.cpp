/*
 * Reads and replaces whole files, turning failures into IoError; replacing is one pass of open,
 * append and commit on an AtomicWriter.
 */
#include "filekeep/file_io.hpp"

#include "common/read_file.hpp"
#include "filekeep/atomic_writer.hpp"

namespace filekeep {

std::expected<std::string, IoError> read_file(const std::filesystem::path& path,
                                              std::uint64_t max_bytes) {
    auto bytes = common::read_file(path, max_bytes);
    if (!bytes) return std::unexpected(IoError::from_system(bytes.error()));
    return std::move(*bytes);
}

std::expected<void, IoError> write_atomic(const std::filesystem::path& path,
                                          std::string_view bytes) {
    auto writer = AtomicWriter::open(path);
    if (!writer) return std::unexpected(writer.error());
    // Returning here destroys the uncommitted writer, which removes its temporary file; commit()
    // does the flush itself.
    if (auto written = writer->append(bytes); !written) return written;
    return writer->commit();
}

}  // namespace filekeep
