#include "filekeep/save_file.hpp"

#include <system_error>

#include "filekeep/atomic_writer.hpp"
#include "filekeep/backups.hpp"
#include "filekeep/file_io.hpp"

namespace filekeep {

std::expected<void, IoError> save_file(const std::filesystem::path& path, std::string_view bytes,
                                       std::size_t backup_count) {
    auto writer = AtomicWriter::open(path);
    if (!writer) return std::unexpected(writer.error());
    if (auto written = writer->append(bytes); !written) return written;
    if (auto synced = writer->sync(); !synced) return synced;
    if (backup_count > 0) {
        // What the rename is about to replace. A file that cannot be read has nothing to keep.
        const auto current = read_file(writer->target());
        std::error_code ec;
        const std::filesystem::file_status status = std::filesystem::status(writer->target(), ec);
        // The same bytes again would push an older version out for a copy of this one; writing
        // them over themselves cannot lose anything either.
        if (current && !ec && *current == bytes)
            writer->allow_writing_in_place();
        else if (current && !ec &&
                 rotate_backups(path, backup_count, *current, status.permissions()))
            writer->allow_writing_in_place();
    }
    return writer->commit();
}

}  // namespace filekeep
