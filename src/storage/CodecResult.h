#pragma once
// Results of the byte encodings and the payload codec. An operation that can fail hands back a
// CodecResult: either its value or the reason it gave none. The type is [[nodiscard]], so a
// result cannot be dropped unnoticed, and value() on a failed result throws CodecFailure
// instead of inventing a value: callers test ok() first and handle the failure themselves.
#include <optional>
#include <stdexcept>
#include <utility>

namespace kv {

enum class CodecError {
    Overflow,        // a number too large for the form it is written in
    TypeMismatch,    // a value that cannot be converted to the kind asked for
    InvalidArgument, // an argument outside what the operation accepts
    OutOfRange,      // an empty byte string, or a date outside the calendar
};

// Short English name of an error, for logs and test output.
const char* CodecErrorName(CodecError error);

// Thrown only by CodecResult::value() on a failed result: a caller that skipped ok().
class CodecFailure : public std::logic_error {
public:
    explicit CodecFailure(CodecError error);
    CodecError error() const noexcept { return error_; }

private:
    CodecError error_;
};

template <typename T> class [[nodiscard]] CodecResult {
public:
    CodecResult(T value) : value_(std::move(value)) {}
    CodecResult(CodecError error) : error_(error) {}

    bool ok() const noexcept { return value_.has_value(); }
    explicit operator bool() const noexcept { return ok(); }

    const T& value() const&
    {
        if (!value_)
            throw CodecFailure(error_);
        return *value_;
    }
    T value() &&
    {
        if (!value_)
            throw CodecFailure(error_);
        return std::move(*value_);
    }
    T valueOr(T fallback) const& { return value_ ? *value_ : std::move(fallback); }
    // Hands the value itself over: a copy would leave the result to let go of its own unwiped.
    T valueOr(T fallback) && { return value_ ? std::move(*value_) : std::move(fallback); }
    // The reason of a failed result; meaningless when ok().
    CodecError error() const noexcept { return error_; }

private:
    std::optional<T> value_;
    CodecError error_ = CodecError::InvalidArgument;
};

} // namespace kv
