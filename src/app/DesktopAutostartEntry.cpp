/*
 * Writes and removes the desktop's XDG autostart file for the program. The config home, the value
 * name and the program path together make the file path. The Exec value is built by quoting the
 * program path and then appending the arguments, flattened to one line. create leaves an identical
 * file untouched, and remove ignores a missing file or an unknown config home.
 */
#include "app/DesktopAutostartEntry.h"

#include <cstdlib>
#include <utility>

#include "support/exceptions/Exceptions.h"

AutostartEntry::~AutostartEntry() = default;

namespace {

/// A program path as one quoted Exec argument: inside the quotes '"', '`', '$' and '\' take a
/// backslash, then the value's own escape rule doubles every backslash, '%' (a field code) doubles,
/// and line ends are written as the value escapes \n and \r, so no path can start a key of its own.
std::string quotedExecArgument(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '`' || c == '$') {
            // Two backslashes go before the character: one for the quoting inside the quotes,
            // doubled again by the value's own escaping.
            quoted += "\\\\";
        } else if (c == '\\') {
            // Three backslashes and then the character, so a single `\` becomes four in the file.
            quoted += "\\\\\\";
        } else if (c == '%') {
            quoted += '%';
        } else if (c == '\n' || c == '\r') {
            quoted += c == '\n' ? "\\n" : "\\r";
            // The raw line end is never appended; only its two-character escape goes into the
            // file.
            continue;
        }
        quoted += c;
    }
    return quoted + "\"";
}

/// Line ends would start new keys of the entry.
std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

}  // namespace

DesktopAutostartEntry::DesktopAutostartEntry(
    std::string configHome, std::string valueName, std::string executable, std::string arguments,
    io::filesystem::LoadFile& loader, io::filesystem::SaveFile& saver, io::filesystem::ExistsFile& exists,
    io::filesystem::RemoveFile& remover, windows::file::CreateDirectoryStructure& folders)
    : _configHome(std::move(configHome)),
      _valueName(std::move(valueName)),
      _executable(std::move(executable)),
      _arguments(std::move(arguments)),
      _loader(loader),
      _saver(saver),
      _exists(exists),
      _remover(remover),
      _folders(folders) {}

std::string DesktopAutostartEntry::configHomeFromEnvironment() {
    // The value is accepted only when it is absolute. A relative or empty XDG_CONFIG_HOME falls
    // through to HOME.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
        return config;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return std::string(home) + "/.config";
    }
    return "";
}

std::string DesktopAutostartEntry::path() const {
    return _configHome + "/autostart/" + _valueName + ".desktop";
}

std::string DesktopAutostartEntry::content() const {
    // Only the program path is quoted. The arguments are appended as they are, apart from line
    // ends, so they may hold several words.
    std::string exec = quotedExecArgument(_executable);
    if (!_arguments.empty()) {
        exec += " " + oneLine(_arguments);
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           oneLine(_valueName) +
           "\n"
           "Exec=" +
           exec +
           "\n"
           "X-GNOME-Autostart-enabled=true\n";
}

void DesktopAutostartEntry::create() {
    if (_configHome.empty()) {
        // Writing under an empty home would target `/autostart`, so the call refuses instead.
        throw exceptions::IllegalArgumentException(
            "The autostart folder is unknown: neither XDG_CONFIG_HOME nor HOME names an absolute folder.");
    }
    const std::string file = path();
    const std::string wanted = content();
    if (_exists.exists(file)) {
        const io::filesystem::Bytes present = _loader.load(file);
        // Identical bytes mean the entry is already in place, so it is not saved again. A
        // different program path gives different content and is rewritten.
        if (std::string(present.begin(), present.end()) == wanted) {
            return;
        }
    }
    // The folders are created relative to `/`, with the leading slash dropped. For example,
    // `/home/u/.config` becomes `home/u/.config/autostart`.
    _folders.create("/", _configHome.substr(1) + "/autostart");
    _saver.save(file, io::filesystem::Bytes(wanted.begin(), wanted.end()));
}

void DesktopAutostartEntry::remove() {
    if (_configHome.empty()) {
        // With no known config home there can be no entry, so there is nothing to remove.
        return;
    }
    const std::string file = path();
    if (_exists.exists(file)) {
        _remover.remove(file);
    }
}
