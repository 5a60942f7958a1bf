#include "support/interaction/Guarded.h"

#include <cerrno>
#include <iostream>
#include <string>

#include "support/debug/Assertion.h"

namespace util::interaction::detail {

void reportEscaped(ExceptionReporter& reporter, const exceptions::Exception* exception,
                   std::string_view methodName, const char* sourceFile, int line) noexcept {
    // The unknown-exception report names the thread's last error as the body left it.
    const int lastError = errno;
    try {
        const std::string method(methodName);
        const std::string file = debug::sourceName(sourceFile);
        errno = lastError;
        if (exception != nullptr) {
            reporter.report(*exception, method, file, line);
        } else {
            reporter.report(method, file, line);
        }
    } catch (...) {
        // Nothing may leave a guarded block; standard error is the last place left to tell.
        std::cerr << "Could not report an exception that escaped " << methodName << " ("
                  << (sourceFile != nullptr ? sourceFile : "") << ":" << line << ")";
        if (exception != nullptr) {
            std::cerr << ": " << exception->what();
        }
        std::cerr << std::endl;
    }
}

}  // namespace util::interaction::detail
