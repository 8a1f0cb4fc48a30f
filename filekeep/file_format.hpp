#pragma once
// What a document type must offer to be kept on disk by Document<F>: turning bytes into a value
// (or the format's own error) and a value back into bytes. Values compare with == so that the
// history can tell whether anything changed.

#include <concepts>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace filekeep {

template <class F>
concept FileFormat = std::movable<F> && std::copyable<F> && std::equality_comparable<F> &&
    std::derived_from<typename F::LoadError, common::ErrorBase> &&
    requires(std::string_view bytes, const F& value) {
    { F::load(bytes) } -> std::same_as<std::expected<F, typename F::LoadError>>;
    { F::store(value) } -> std::convertible_to<std::string>;
};

// The most bytes a document of format F is read from: its `max_bytes` where it has one.
template <FileFormat F>
constexpr std::uint64_t max_file_bytes() {
    if constexpr (requires { F::max_bytes; })
        return F::max_bytes;
    else
        return UINT64_MAX;
}

// The load error of a format that reads any bytes; no value of it is ever made.
class NeverFails final : public common::ErrorBase {
public:
    std::string message() const override { return {}; }
};

}  // namespace filekeep
