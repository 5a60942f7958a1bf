#pragma once

// The one way an exception text is composed and raised: the context parts in order (texts and
// numbers, as util::FixedStream takes them), cut at 4095 characters like every exception text.
// raiseSystemError ends the text with the system's error text for the code ("System error message: ...
// Error code: n.") and hands the code to exceptions that carry one, so that callers read the code
// from the exception and never from errno, which may change while the exception unwinds.

#include <string_view>
#include <type_traits>

#include "support/exceptions/SystemErrorText.h"
#include "support/util/FixedStream.h"

namespace exceptions {

/// Throws ExceptionType with the context parts as its text.
template <typename ExceptionType, typename... Context>
[[noreturn]] void raise(const Context&... context) {
    util::FixedStream<4096> text;
    (text << ... << context);
    throw ExceptionType(text.view());
}

/// Throws ExceptionType with the context parts followed by systemErrorText(code); an exception that
/// carries an error code (constructible from a text and an int) is given `code` too.
template <typename ExceptionType, typename... Context>
[[noreturn]] void raiseSystemError(int code, const Context&... context) {
    util::FixedStream<4096> text;
    (text << ... << context);
    text << systemErrorText(code);
    if constexpr (std::is_constructible_v<ExceptionType, std::string_view, int>) {
        throw ExceptionType(text.view(), code);
    } else {
        throw ExceptionType(text.view());
    }
}

}  // namespace exceptions
