#pragma once
// Where an encoder's bytes go: a file that the caller opened and will close, or anything else
// that can take bytes at an offset. Encoders seek back to fill in headers, so writes may land
// before the end.

#include <cstdint>
#include <string_view>

namespace platform::encode {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Writes `bytes` at `offset`, overwriting what is there and extending past the end. False
    // when it fails; the sink keeps the reason for its owner, who reports it.
    virtual bool write_at(std::uint64_t offset, std::string_view bytes) = 0;
};

}  // namespace platform::encode
