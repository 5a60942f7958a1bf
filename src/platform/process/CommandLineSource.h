#pragma once

#include <string>
#include <vector>

namespace windows::process {

/// The text of the IOException: this, the path, "'. " and the system error text.
inline constexpr const char* kCommandLineUnreadableText = "Could not read the command line from '";

/// The running process's arguments as the kernel keeps them in /proc/self/cmdline (the program name
/// first), for code that has no argv at hand. `path` exists for tests. Raises IOException with the
/// system error text when the file cannot be read.
std::vector<std::string> readOwnCommandLine(const std::string& path = "/proc/self/cmdline");

}  // namespace windows::process
