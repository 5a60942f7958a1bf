/*
 * Reads a value as the desktop entry file named after it in the key's folder, and turns its text
 * into RegistryData. read maps open failures to the registry kinds, reads the whole file and
 * passes it to parse. exists calls read and turns only RegistryValueNotFoundException into false.
 */
#include "platform/registry/RegistryReaderImpl.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/registry/DesktopEntryValue.h"
#include "support/exceptions/Exceptions.h"
#include "support/exceptions/SystemErrorText.h"

namespace windows::registry {
namespace {

template <typename Kind>
[[noreturn]] void fail(const char* text, const std::string& entry, int code) {
    throw Kind(std::string(text) + entry + "'\n\n" + exceptions::systemErrorText(code));
}

std::string trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return "";
    }
    // Only the end also drops '\r', so a line ending in "\r\n" is read like one ending in "\n".
    const std::size_t last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

// Walks the text line by line and honours keys only inside the "[Desktop Entry]" group; a later
// Exec replaces an earlier one.
bool RegistryReaderImpl::parse(const std::string& text, RegistryData& data) {
    bool inEntry = false;
    bool hasExec = false;
    std::string exec;
    bool starts = true;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = trimmed(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            // Any other group header ends the entry's group, so keys under it are ignored.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inEntry || equals == std::string::npos) {
            continue;
        }
        const std::string key = trimmed(std::string_view(line).substr(0, equals));
        const std::string value = trimmed(std::string_view(line).substr(equals + 1));
        if (key == "Exec") {
            hasExec = true;
            exec = DesktopEntryValue::unescape(value);
        } else if ((key == "Hidden" && value == "true") ||
                   (key == "X-GNOME-Autostart-enabled" && value == "false")) {
            starts = false;
        }
    }
    // A hidden or switched-off entry returns false and leaves data untouched.
    if (!starts) {
        return false;
    }
    // Text without an Exec key is binary, so getString raises kNotAString.
    data = hasExec ? RegistryData::string(exec) : RegistryData::binary();
    return true;
}

RegistryData RegistryReaderImpl::read(std::string_view valueName) const {
    const std::string entry = _key.valuePath(valueName);
    const int file =
        ::openat(_key.handle(), RegistryKeyImpl::valueFile(valueName).c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        const int code = errno;
        if (code == EACCES || code == EPERM) {
            fail<exceptions::RegistryAccessDeniedException>(kReadAccessDenied, entry, code);
        }
        if (code == ENOENT) {
            fail<exceptions::RegistryValueNotFoundException>(kReadNotFound, entry, code);
        }
        fail<exceptions::RegistryExceptionImpl>(kReadFailed, entry, code);
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(file, buffer, sizeof buffer);
        // A read cut short by a signal is retried.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            const int code = errno;
            ::close(file);
            fail<exceptions::RegistryExceptionImpl>(kReadFailed, entry, code);
        }
        // The size is checked before appending, so reading stops once the text has passed
        // kMaxEntrySize, overshooting by at most one buffer.
        if (got == 0 || text.size() > kMaxEntrySize) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(file);
    // Oversized text or any zero byte means the file is not a desktop entry.
    if (text.size() > kMaxEntrySize || text.find('\0') != std::string::npos) {
        return RegistryData::binary();
    }
    RegistryData data;
    if (!parse(text, data)) {
        // A switched-off entry is reported as a missing value, with the ENOENT text.
        fail<exceptions::RegistryValueNotFoundException>(kReadNotFound, entry, ENOENT);
    }
    return data;
}

bool RegistryReaderImpl::exists(std::string_view valueName) const {
    try {
        // A binary value counts as existing; access and read failures propagate.
        read(valueName);
        return true;
    } catch (const exceptions::RegistryValueNotFoundException&) {
        return false;
    }
}

}  // namespace windows::registry
