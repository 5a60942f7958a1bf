#include "support/exceptions/SystemErrorText.h"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace exceptions {
namespace {

constexpr std::size_t kMaxSystemErrorText = 2047;

// glibc answers codes it does not know with "Unknown error <n>".
bool isKnown(std::string_view message) {
    return !message.empty() && !message.starts_with("Unknown error");
}

// strerror_r has a GNU and an XSI form; these two overloads accept whichever the C library declares.
[[maybe_unused]] const char* messageOf(const char* gnuResult, const char*) {
    return gnuResult;
}
[[maybe_unused]] const char* messageOf(int xsiResult, const char* buffer) {
    return xsiResult == 0 ? buffer : "";
}

}  // namespace

std::string systemErrorText(int code) {
    char buffer[512] = {};
    const char* message = messageOf(strerror_r(code, buffer, sizeof buffer), buffer);
    std::string text = "System error message: ";
    if (isKnown(message)) {
        text += message;
        // The C library's texts have no full stop; the system texts this format was made for do.
        if (text.back() != '.') {
            text += '.';
        }
    } else {
        text += "Error message not found.";
    }
    text += " Error code: ";
    text += std::to_string(code);
    text += ".";
    if (text.size() > kMaxSystemErrorText) {
        text.resize(kMaxSystemErrorText);
    }
    return text;
}

std::string lastSystemErrorText() {
    return systemErrorText(errno);
}

}  // namespace exceptions
