#pragma once

#include <optional>
#include <string>

namespace io::filesystem {

/// Takes a text that the C library allocated (getcwd, realpath): copies it and frees it. nullptr, the
/// C library's failure, gives nullopt with errno unchanged.
std::optional<std::string> adoptText(char* text);

}  // namespace io::filesystem
