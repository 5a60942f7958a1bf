/*
 * Builds the login autostart entry from a config home, a value name and an Exec command, and
 * leaves creating and removing the file to EntryImpl. The config home comes from the environment
 * unless one is given, the folder is "<config home>/autostart", and the command puts the
 * executable in quotes.
 */
#include "platform/registry/CurrentUserRunEntryImpl.h"

#include <cstdlib>

#include "platform/registry/RegistryKeyImpl.h"

namespace windows::registry {
namespace {

/// An unknown config home: a relative name, which every key operation treats as missing, and which the
/// messages show.
constexpr const char* kUnknownConfigHome = "$XDG_CONFIG_HOME";

std::string autostartFolder(const std::string& configHome) {
    // An empty config home becomes the relative "$XDG_CONFIG_HOME/autostart", which
    // RegistryKeyImpl refuses as missing and which then names the folder in the failure text.
    return (configHome.empty() ? std::string(kUnknownConfigHome) : configHome) + "/autostart";
}

}  // namespace

CurrentUserRunEntryImpl::CurrentUserRunEntryImpl(const std::string& valueName, const std::string& executable,
                                                 const std::string& arguments)
    : CurrentUserRunEntryImpl(configHomeFromEnvironment(), valueName, executable, arguments) {}

CurrentUserRunEntryImpl::CurrentUserRunEntryImpl(const std::string& configHome, const std::string& valueName,
                                                 const std::string& executable, const std::string& arguments)
    : EntryImpl(autostartFolder(configHome), valueName, commandLine(executable, arguments)) {}

std::string CurrentUserRunEntryImpl::configHomeFromEnvironment() {
    // Relative values are skipped. With XDG_CONFIG_HOME unset and HOME=/home/u, the result is
    // "/home/u/.config".
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
        return config;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return std::string(home) + "/.config";
    }
    return "";
}

std::string CurrentUserRunEntryImpl::commandLine(const std::string& executable,
                                                 const std::string& arguments) {
    // Inside an Exec command's double quotes '"', '`', '$' and '\' take a backslash; '%' would start a
    // field code and is doubled.
    std::string command = "\"";
    // Example: /a$b/100% is written as /a\$b/100%% inside the double quotes.
    for (const char c : executable) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            command += '\\';
        } else if (c == '%') {
            command += '%';
        }
        command += c;
    }
    command += '"';
    if (!arguments.empty()) {
        // The arguments are appended as they stand, without quoting.
        command += " " + arguments;
    }
    return command;
}

std::string CurrentUserRunEntryImpl::path() const {
    return keyFolder() + "/" + RegistryKeyImpl::valueFile(valueName());
}

}  // namespace windows::registry
