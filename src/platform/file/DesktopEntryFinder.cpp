/*
 * Finds the installed desktop entry that starts a given executable. find takes the application
 * folders in order and walks each one for .desktop files, sorted by id. It skips ids already taken
 * in an earlier folder, parses each readable file, and keeps only usable applications. An entry
 * matches when the file named by its Exec or TryExec program has the executable's device and
 * inode. The environment is read through getenv on every call, and nothing is kept between calls.
 */
#include "platform/file/DesktopEntryFinder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace windows::file {
namespace {

namespace fs = std::filesystem;

// A variable that is unset and one that is set but empty both give "".
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Empty pieces, as in "a::b" or from a leading ':', are dropped.
std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> pieces;
    std::stringstream stream(list);
    std::string piece;
    while (std::getline(stream, piece, ':')) {
        if (!piece.empty()) {
            pieces.push_back(piece);
        }
    }
    return pieces;
}

// Two paths name the same file exactly when device and inode are equal, which is how symbolic and
// hard links match.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// stat follows links; a missing path, a folder or an empty path gives nullopt.
std::optional<FileIdentity> identity(const std::string& path) {
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) {
        return std::nullopt;
    }
    return FileIdentity{status.st_dev, status.st_ino};
}

// The file a program of a command line names: a path as it stands, a bare name the first executable of
// that name on $PATH.
std::optional<FileIdentity> programIdentity(const std::string& program) {
    if (program.empty()) {
        return std::nullopt;
    }
    if (program.find('/') != std::string::npos) {
        return identity(program);
    }
    // The folders of PATH are tried in order, and the first executable that is no folder wins. An
    // empty PATH gives no candidates.
    for (const std::string& folder : split(environment("PATH"))) {
        const std::string candidate = folder + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) {
            if (auto found = identity(candidate)) {
                return found;
            }
        }
    }
    return std::nullopt;
}

// A file that cannot be opened leaves `file` failed and gives nullopt. An empty file gives "",
// since only the output stream notices that nothing was copied.
std::optional<std::string> readText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    if (!file) {
        return std::nullopt;
    }
    return text.str();
}

// The desktop files below folder, in name order, with their desktop file ids.
std::vector<std::pair<std::string, fs::path>> desktopFiles(const std::string& folder) {
    std::vector<std::pair<std::string, fs::path>> files;
    std::error_code error;
    // Errors end the walk quietly, so a missing folder yields no files; sub-folders that cannot be
    // read are skipped.
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const fs::path& path = walk->path();
        if (path.extension() != ".desktop" || !walk->is_regular_file(error)) {
            continue;
        }
        // The id is the path relative to the folder with '/' replaced by '-': "kde/foo.desktop"
        // becomes "kde-foo.desktop".
        std::string id = path.lexically_relative(folder).string();
        std::replace(id.begin(), id.end(), '/', '-');
        files.emplace_back(id, path);
    }
    // Sorting the (id, path) pairs makes the order independent of the order in which the
    // filesystem lists its entries.
    std::sort(files.begin(), files.end());
    return files;
}

bool isUsableApplication(const DesktopEntry& entry) {
    // A missing optional never equals a string. So an entry with no Type fails, an entry with no
    // Hidden passes, and Name only has to be present.
    return entry.value("Type") == "Application" && entry.value("Hidden") != "true" && entry.value("Name");
}

}  // namespace

// The XDG defaults are used when a variable is unset or empty. XDG_DATA_HOME comes first and so
// has precedence.
std::vector<std::string> DesktopEntryFinder::applicationFolders() {
    std::string dataHome = environment("XDG_DATA_HOME");
    if (dataHome.empty()) {
        dataHome = environment("HOME") + "/.local/share";
    }
    std::string dataDirs = environment("XDG_DATA_DIRS");
    if (dataDirs.empty()) {
        dataDirs = "/usr/local/share:/usr/share";
    }
    std::vector<std::string> folders = {dataHome + "/applications"};
    for (const std::string& folder : split(dataDirs)) {
        folders.push_back(folder + "/applications");
    }
    return folders;
}

std::optional<DesktopEntry> DesktopEntryFinder::find(const std::string& executable) const {
    // An executable that does not exist, or is a folder, matches nothing, and no folder is
    // searched.
    const std::optional<FileIdentity> wanted = identity(executable);
    if (!wanted) {
        return std::nullopt;
    }
    std::set<std::string> seenIds;
    for (const std::string& folder : applicationFolders()) {
        for (const auto& [id, path] : desktopFiles(folder)) {
            // The id is recorded before the file is read, so an unreadable or unusable entry still
            // shadows entries with the same id in later folders.
            if (!seenIds.insert(id).second) {
                continue;
            }
            const std::optional<std::string> text = readText(path);
            if (!text) {
                continue;
            }
            DesktopEntry entry = DesktopEntry::parse(*text);
            if (!isUsableApplication(entry)) {
                continue;
            }
            for (const char* key : {"Exec", "TryExec"}) {
                const std::optional<std::string> commandLine = entry.value(key);
                // Exec is tried before TryExec. A program that cannot be resolved gives nullopt,
                // which never equals `wanted`, since `wanted` holds a value here.
                if (commandLine && programIdentity(DesktopEntry::program(*commandLine)) == wanted) {
                    return entry;
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace windows::file
