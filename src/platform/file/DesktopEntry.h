#pragma once

#include <map>
#include <optional>
#include <string>

namespace windows::file {

/// The "[Desktop Entry]" group of a freedesktop.org desktop file: how a Linux desktop names and starts an
/// application. Values are kept with their string escapes (\s \n \t \r \\) resolved.
class DesktopEntry {
  public:
    /// Parses a desktop file's text; other groups, comments and malformed lines are skipped.
    static DesktopEntry parse(const std::string& text);

    /// The value of key (locale variants such as "Name[de]" are keys of their own), if present.
    std::optional<std::string> value(const std::string& key) const;

    /// The program that the command line `commandLine` (an Exec or TryExec value) starts: its first
    /// argument with the quoting undone, after an "env NAME=value ..." prefix. Empty when there is none.
    static std::string program(const std::string& commandLine);

  private:
    std::map<std::string, std::string> _values;
};

}  // namespace windows::file
