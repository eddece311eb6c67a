#pragma once

// What a disc parser answers: what it read, or in a few English words why it refused the input
// ("line 4: the data file \"game.bin\" is not there"). The reason is a value handed up, never
// shown or logged here; the layers above decide whether a user sees it. Reads like
// std::optional, so a caller that needs no reason tests and dereferences it as one.

#include <optional>
#include <string>
#include <utility>

namespace bq {

// Why an input was refused; converts to a ParseResult of any kind.
struct Refusal {
    std::string reason;
};

template <class T>
class ParseResult {
public:
    ParseResult(T value) : value_(std::move(value)) {}
    ParseResult(Refusal refusal) : failure_(std::move(refusal.reason)) {}

    explicit operator bool() const { return value_.has_value(); }
    bool has_value() const { return value_.has_value(); }
    T& operator*() & { return *value_; }
    const T& operator*() const& { return *value_; }
    T&& operator*() && { return std::move(*value_); }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }

    // Why the input was refused; empty when it was read.
    const std::string& failure() const { return failure_; }
    // The refusal again, for a caller that refuses for the same reason.
    Refusal refusal() const { return Refusal{failure_}; }

private:
    std::optional<T> value_;
    std::string failure_;
};

}  // namespace bq
