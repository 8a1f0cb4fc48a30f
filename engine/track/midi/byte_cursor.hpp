#pragma once
// A read position over a byte range that never reads past its end: every read either takes the
// bytes it needs from what remains or fails and leaves the position where it was.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

namespace track::midi {

// Why a variable-length quantity could not be read.
enum class VlqFault { Truncated, TooLong };

class ByteCursor {
public:
    explicit ByteCursor(std::string_view bytes) : bytes_(bytes) {}

    std::size_t position() const { return at_; }
    std::size_t remaining() const { return bytes_.size() - at_; }
    bool at_end() const { return at_ == bytes_.size(); }

    // The next byte without taking it.
    std::optional<std::uint8_t> peek() const {
        if (at_end()) return std::nullopt;
        return static_cast<std::uint8_t>(bytes_[at_]);
    }
    std::optional<std::uint8_t> u8() {
        auto b = peek();
        if (b) ++at_;
        return b;
    }
    // Big-endian, as every number of the file format is.
    std::optional<std::uint16_t> u16() {
        if (remaining() < 2) return std::nullopt;
        const std::uint16_t v = static_cast<std::uint16_t>(byte(at_) << 8 | byte(at_ + 1));
        at_ += 2;
        return v;
    }
    std::optional<std::uint32_t> u32() {
        if (remaining() < 4) return std::nullopt;
        const std::uint32_t v = std::uint32_t{byte(at_)} << 24 |
                                std::uint32_t{byte(at_ + 1)} << 16 |
                                std::uint32_t{byte(at_ + 2)} << 8 | std::uint32_t{byte(at_ + 3)};
        at_ += 4;
        return v;
    }
    // `count` bytes as a view into the range; nothing when fewer remain.
    std::optional<std::string_view> take(std::size_t count) {
        if (count > remaining()) return std::nullopt;
        const std::string_view taken = bytes_.substr(at_, count);
        at_ += count;
        return taken;
    }

    // A variable-length quantity: 7 bits per byte, most significant first, the top bit set on
    // every byte but the last; at most 4 bytes (values up to 0x0FFFFFFF).
    std::expected<std::uint32_t, VlqFault> vlq() {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            if (at_ + i >= bytes_.size()) return std::unexpected(VlqFault::Truncated);
            const std::uint8_t b = byte(at_ + i);
            value = value << 7 | (b & 0x7Fu);
            if ((b & 0x80) == 0) {
                at_ += i + 1;
                return value;
            }
        }
        return std::unexpected(VlqFault::TooLong);
    }

private:
    std::uint8_t byte(std::size_t i) const { return static_cast<std::uint8_t>(bytes_[i]); }

    std::string_view bytes_;
    std::size_t at_ = 0;
};

}  // namespace track::midi
