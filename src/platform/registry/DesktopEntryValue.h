#pragma once

#include <string>
#include <string_view>

namespace windows::registry {

/// The escapes of a desktop entry's string values: a backslash is written "\\", line ends "\n" and
/// "\r", a tab "\t", so that no value can start a key of its own.
class DesktopEntryValue {
  public:
    static std::string escape(std::string_view text);
    /// Unknown escapes are kept as they stand.
    static std::string unescape(std::string_view text);
};

}  // namespace windows::registry
