#pragma once
// Typed error values. Every error kind implements ErrorBase: its exact one-line message and,
// for kinds that wrap another error, that error as its cause. AnyError holds an error of any
// kind by value so that wrappers can carry errors of kinds they do not know.

#include <concepts>
#include <memory>
#include <string>
#include <utility>

namespace common {

class ErrorBase {
public:
    virtual ~ErrorBase() = default;
    // The whole text shown to the user, wrapped errors included.
    virtual std::string message() const = 0;
    // The wrapped error, or null for errors that wrap nothing.
    virtual const ErrorBase* cause() const { return nullptr; }
};

// An error of any kind. Immutable once made, so copies share the held value.
class AnyError final : public ErrorBase {
public:
    template <std::derived_from<ErrorBase> E>
    requires(!std::same_as<std::remove_cvref_t<E>, AnyError>) AnyError(E error)
        : held_(std::make_shared<const E>(std::move(error))) {}

    std::string message() const override { return held_->message(); }
    // Transparent: the cause of the held error, not the held error itself.
    const ErrorBase* cause() const override { return held_->cause(); }
    const ErrorBase& get() const { return *held_; }
    template <class E>
    const E* as() const {
        return dynamic_cast<const E*>(held_.get());
    }

private:
    std::shared_ptr<const ErrorBase> held_;
};

// An error that is only its text: what the operating system, a decoder or a device reports.
class TextError final : public ErrorBase {
public:
    explicit TextError(std::string text) : text_(std::move(text)) {}
    std::string message() const override { return text_; }

private:
    std::string text_;
};

// Number of errors in the chain starting at `error` (the error itself counts).
int chain_length(const ErrorBase& error);

}  // namespace common
