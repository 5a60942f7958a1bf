#pragma once

#include <string_view>
#include <utility>

#include "support/exceptions/Exception.h"
#include "support/interaction/ExceptionReporter.h"

namespace util::interaction {

namespace detail {
/// Hands an escaped exception (`exception` null: not one of the tree) to the matching report of
/// `reporter` with the source name of `sourceFile` (debug::sourceName). Keeps errno as it found it for the
/// report's system error text. Never raises: a reporter that fails is answered by a line on standard error.
void reportEscaped(ExceptionReporter& reporter, const exceptions::Exception* exception,
                   std::string_view methodName, const char* sourceFile, int line) noexcept;
}  // namespace detail

/// The catching convention of every operation the user or the system triggers (window handlers,
/// timers, start-up, the interceptor bridge's refresh): runs `body`; an exceptions::Exception that
/// escapes goes to the unexpected-exception report, anything else to the unknown-exception report, both
/// with `methodName` (the full name, e.g. "GuiDialog::OnTimer") and the source position. Returns true
/// when the body completed, false when it was cut short and reported. Never raises, so it may stand
/// between C callbacks (GLib) and C++ code.
template <typename Body>
bool guarded(ExceptionReporter& reporter, std::string_view methodName, const char* sourceFile, int line,
             Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
        return true;
    } catch (const exceptions::Exception& exception) {
        detail::reportEscaped(reporter, &exception, methodName, sourceFile, line);
    } catch (...) {
        detail::reportEscaped(reporter, nullptr, methodName, sourceFile, line);
    }
    return false;
}

/// guarded() with the caller's own source position. (The builtins stand in for std::source_location,
/// which the fuzz build's clang does not have.)
template <typename Body>
bool guarded(ExceptionReporter& reporter, std::string_view methodName, Body&& body,
             const char* sourceFile = __builtin_FILE(), int line = __builtin_LINE()) noexcept {
    return guarded(reporter, methodName, sourceFile, line, std::forward<Body>(body));
}

}  // namespace util::interaction
