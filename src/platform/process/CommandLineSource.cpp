/*
 * Reads a file of NUL-terminated arguments, by default /proc/self/cmdline, and splits it into
 * strings. readAll reads to end of file in chunks, retrying on EINTR. A failed open or read raises
 * IOException carrying the path and errno's text.
 */
#include "platform/process/CommandLineSource.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file/FileDescriptor.h"
#include "support/exceptions/Exceptions.h"
#include "support/exceptions/Raise.h"

namespace windows::process {

namespace {

[[noreturn]] void fail(const std::string& path, int error) {
    exceptions::raiseSystemError<exceptions::IOException>(error, kCommandLineUnreadableText, path, "'. ");
}

// /proc files report no size: read until the end.
std::string readAll(const std::string& path) {
    const io::filesystem::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        fail(path, errno);
    }
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        // A read interrupted by a signal is retried, not treated as an error.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            fail(path, errno);
        }
        if (count == 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(count));
    }
    return content;
}

}  // namespace

std::vector<std::string> readOwnCommandLine(const std::string& path) {
    const std::string content = readAll(path);
    // Each argument ends with a NUL, an empty one included.
    std::vector<std::string> arguments;
    std::string::size_type start = 0;
    // A final NUL adds no empty argument at the end, but NULs in a row do: "a\0\0b\0" gives "a",
    // "", "b". An empty file gives no arguments.
    while (start < content.size()) {
        const auto end = content.find('\0', start);
        if (end == std::string::npos) {
            arguments.push_back(content.substr(start));  // a process that rewrote its arguments
            break;
        }
        arguments.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

}  // namespace windows::process
