/*
 * Protects e-mail programs in the desktop menu by writing marked copies of their system desktop
 * entries into the user's application folder, with every Exec line prefixed by yarrow-run. turnOn
 * scans the system folders in order and lets the first file of each name win. It skips entries it
 * must not touch and writes each copy through a temporary file. isOn and turnOff work only from
 * the marker line, so they find exactly the copies this class wrote.
 */
#include "app/DesktopMenuProtection.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "platform/file/DesktopEntry.h"
#include "platform/file/DesktopEntryFinder.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string.
std::string readText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The marker counts only as a whole line of its own.
bool carriesMarker(const std::string& text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line == DesktopMenuProtection::kMarker) {
            return true;
        }
    }
    return false;
}

// The error code makes a missing or unreadable folder give an empty list rather than throw.
// Sorting makes each folder's scan order repeatable.
std::vector<fs::path> desktopFiles(const std::string& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(folder, error)) {
        if (item.path().extension() == ".desktop" && item.is_regular_file(error)) {
            files.push_back(item.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// An Exec argument quoted as desktop entries quote it ('%' doubled: it starts field codes).
std::string quoted(const std::string& argument) {
    std::string out;
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            out += "\\\\";
        }
        out += c;
        if (c == '%') {
            out += '%';
        }
    }
    // Quotes are added only when needed. For example, `/opt/yarrow spam/yarrow-run` holds a blank
    // and is quoted, while `/usr/bin/yarrow-run` stays bare.
    return argument.find_first_of(" \t\"'\\$`") == std::string::npos ? out : "\"" + out + "\"";
}

}  // namespace

MenuProtection::~MenuProtection() = default;

DesktopMenuProtection::DesktopMenuProtection(std::string userFolder, std::vector<std::string> systemFolders,
                                             std::string yarrowRun)
    : _userFolder(std::move(userFolder)),
      _systemFolders(std::move(systemFolders)),
      _yarrowRun(std::move(yarrowRun)) {}

// The first application folder found is taken as the user's folder, and the remaining folders are
// searched as system folders in their order.
DesktopMenuProtection DesktopMenuProtection::fromEnvironment(const std::string& programFolder) {
    auto folders = windows::file::DesktopEntryFinder::applicationFolders();
    std::string user;
    if (!folders.empty()) {
        user = folders.front();
        folders.erase(folders.begin());
    }
    auto folder = programFolder;
    // A single trailing slash is dropped, so the result is `<folder>/yarrow-run` and not
    // `//yarrow-run`.
    if (!folder.empty() && folder.back() == '/') {
        folder.pop_back();
    }
    return DesktopMenuProtection(user, folders, folder + "/yarrow-run");
}

std::string DesktopMenuProtection::overridden(const std::string& entry, const std::string& yarrowRun) {
    std::istringstream lines(entry);
    std::string out;
    bool mainGroup = false;
    for (std::string line; std::getline(lines, line);) {
        // Each group header switches the main-group state. The marker goes straight after
        // `[Desktop Entry]`, so it lands in that group.
        if (!line.empty() && line.front() == '[') {
            mainGroup = line == "[Desktop Entry]";
            out += line + "\n";
            if (mainGroup) {
                out += std::string(kMarker) + "\n";
            }
            continue;
        }
        // Exec lines in every group, including action groups, keep their original command after
        // the yarrow-run prefix.
        if (line.rfind("Exec=", 0) == 0) {
            out += "Exec=" + quoted(yarrowRun) + " " + line.substr(5) + "\n";
        } else if (mainGroup && line.rfind("DBusActivatable=", 0) == 0) {
            out += "DBusActivatable=false\n";
        } else {
            out += line + "\n";
        }
    }
    return out;
}

std::vector<std::string> DesktopMenuProtection::_ours() const {
    std::vector<std::string> ours;
    for (const auto& path : desktopFiles(_userFolder)) {
        if (carriesMarker(readText(path))) {
            ours.push_back(path.string());
        }
    }
    return ours;
}

bool DesktopMenuProtection::isOn() const {
    return !_ours().empty();
}

std::size_t DesktopMenuProtection::turnOn(const std::vector<std::string>& programs) {
    std::set<std::string> wanted;
    for (const auto& program : programs) {
        wanted.insert(lowerCase(program));
    }
    std::set<std::string> seen;
    std::size_t written = 0;
    for (const auto& folder : _systemFolders) {
        for (const auto& path : desktopFiles(folder)) {
            const auto name = path.filename().string();
            // The name is recorded before any check, so an earlier folder's entry shadows a later
            // one even when it is itself skipped.
            if (!seen.insert(name).second) {
                continue;  // shadowed by the same entry in an earlier folder
            }
            const auto text = readText(path);
            const auto entry = windows::file::DesktopEntry::parse(text);
            const auto exec = entry.value("Exec");
            if (!exec || entry.value("Hidden") == "true" || carriesMarker(text)) {
                continue;
            }
            const auto program = fs::path(windows::file::DesktopEntry::program(*exec)).filename().string();
            // The command's file name is compared case-insensitively with the requested names.
            if (wanted.count(lowerCase(program)) == 0) {
                continue;
            }
            const fs::path target = fs::path(_userFolder) / name;
            // A copy that already carries the marker is ours and is rewritten from the system
            // text, so the prefix is never stacked.
            if (fs::exists(target) && !carriesMarker(readText(target))) {
                continue;  // the user's own entry for it
            }
            fs::create_directories(_userFolder);
            // Writing to `.new` and then renaming replaces the target whole. A failed flush throws
            // and leaves the `.new` file behind.
            const fs::path temporary = target.string() + ".new";
            {
                std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
                out << overridden(text, _yarrowRun);
                if (!out.flush()) {
                    throw fs::filesystem_error("cannot write", temporary,
                                               std::make_error_code(std::errc::io_error));
                }
            }
            fs::rename(temporary, target);
            ++written;
        }
    }
    return written;
}

void DesktopMenuProtection::turnOff() {
    // Only marked files in the user folder are removed. System files and the user's own entries
    // stay.
    for (const auto& path : _ours()) {
        fs::remove(path);
    }
}
