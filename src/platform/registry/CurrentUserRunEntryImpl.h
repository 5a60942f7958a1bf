#pragma once

#include <string>

#include "platform/registry/EntryImpl.h"

namespace windows::registry {

/// The entry that starts the program when the user logs in: the desktop entry
/// `<config home>/autostart/<value name>.desktop` (XDG Autostart), whose Exec command is a double quote,
/// the program's full path, a double quote and, when the arguments are not empty, a blank and the
/// arguments ("-minimized"). The config home is $XDG_CONFIG_HOME when it is absolute, else
/// $HOME/.config. Inside the quotes the path is written as Exec commands quote an argument, so any
/// path starts the program it names.
class CurrentUserRunEntryImpl : public EntryImpl {
  public:
    /// valueName: the application configuration's AutostartValue; executable: the program's full path.
    CurrentUserRunEntryImpl(const std::string& valueName, const std::string& executable,
                            const std::string& arguments);
    /// With the config home given (tests; start-up uses the environment's).
    CurrentUserRunEntryImpl(const std::string& configHome, const std::string& valueName,
                            const std::string& executable, const std::string& arguments);

    /// $XDG_CONFIG_HOME or $HOME/.config; empty when neither gives an absolute folder.
    static std::string configHomeFromEnvironment();
    /// The Exec command for the program and its arguments.
    static std::string commandLine(const std::string& executable, const std::string& arguments);
    /// The entry file's path.
    std::string path() const;
};

}  // namespace windows::registry
