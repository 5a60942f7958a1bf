#include "support/interaction/Guarded.h"

#include <cerrno>
#include <iostream>
#include <string>

namespace util::interaction::detail {
namespace {

std::string baseName(const char* path) {
    const std::string text = path != nullptr ? path : "";
    const auto slash = text.find_last_of('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

}  // namespace

void reportEscaped(ExceptionReporter& reporter, const exceptions::Exception* exception,
                   std::string_view methodName, const char* sourceFile, int line) noexcept {
    // The unknown-exception report names the thread's last error as the body left it.
    const int lastError = errno;
    try {
        const std::string method(methodName);
        const std::string file = baseName(sourceFile);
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
