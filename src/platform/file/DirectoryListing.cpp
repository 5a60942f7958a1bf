/*
 * Reads a whole folder with opendir and readdir, describes each entry with statx relative to the
 * open folder, then sorts the list so that next hands it out in a fixed order. read resets all
 * state, so one listing can be reused for another folder. next only walks what read collected, and
 * reports a read error that came part way through only after the last entry.
 */
#include "platform/file/DirectoryListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace windows::file {
namespace {

// For example, 2 s and 5 ns give 2000000005 ns.
std::uint64_t nanoseconds(const struct statx_timestamp& time) {
    return static_cast<std::uint64_t>(time.tv_sec) * 1000000000ULL + time.tv_nsec;
}

// The deleter closes the DIR on every return path of read.
struct CloseDirectory {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

bool isDotOrDotDot(const std::string& name) {
    return name == "." || name == "..";
}

// Describes one entry; false when it vanished since the folder was read.
bool describe(int folder, const std::string& name, FileEntry& entry) {
    // The birth time is asked for as well. A filesystem that does not record it leaves STATX_BTIME
    // clear in stx_mask.
    constexpr unsigned kWanted = STATX_BASIC_STATS | STATX_BTIME;
    struct statx status {};
    // AT_SYMLINK_NOFOLLOW describes a link itself first. Other failures still list the entry, as
    // kNormal with its size and time left as they were.
    if (::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW, kWanted, &status) != 0) {
        if (errno == ENOENT) {
            return false;
        }
        entry.attributes = FileEntry::kNormal;
        return true;
    }
    std::uint32_t attributes = 0;
    if (S_ISLNK(status.stx_mode)) {
        attributes |= FileEntry::kReparsePoint;
        // Report what the link leads to; a dangling link stays a plain entry.
        struct statx target {};
        // The second statx follows the link. When it fails, for a dangling link, status stays that
        // of the link itself.
        if (::statx(folder, name.c_str(), 0, kWanted, &target) == 0) {
            status = target;
        }
    }
    attributes |= S_ISDIR(status.stx_mode) ? FileEntry::kDirectory : FileEntry::kNormal;
    // Read-only is judged from the owner's write bit alone.
    if ((status.stx_mode & S_IWUSR) == 0) {
        attributes |= FileEntry::kReadOnly;
    }
    if (name.front() == '.' && !isDotOrDotDot(name)) {
        attributes |= FileEntry::kHidden;
    }
    entry.attributes = attributes;
    entry.size = status.stx_size;
    entry.creationTime =
        (status.stx_mask & STATX_BTIME) != 0 ? nanoseconds(status.stx_btime) : nanoseconds(status.stx_ctime);
    return true;
}

// "." ranks 0, ".." ranks 1 and every other name 2, so the two dot entries come first, whatever
// bytes other names hold.
bool listedBefore(const FileEntry& a, const FileEntry& b) {
    const int rankA = a.name == "." ? 0 : a.name == ".." ? 1 : 2;
    const int rankB = b.name == "." ? 0 : b.name == ".." ? 1 : 2;
    if (rankA != rankB) {
        return rankA < rankB;
    }
    return a.name < b.name;  // char_traits<char> compares as unsigned char: byte order
}

}  // namespace

int DirectoryListing::read(const std::string& folder) {
    _entries.clear();
    _next = 0;
    _readError = 0;
    // When opendir fails, its errno is returned; the state has already been cleared, so nothing is
    // listed.
    const std::unique_ptr<DIR, CloseDirectory> directory(::opendir(folder.c_str()));
    if (directory == nullptr) {
        return errno;
    }
    const int descriptor = ::dirfd(directory.get());
    for (;;) {
        // readdir returns nullptr both at the end and on error, and only errno tells them apart,
        // so errno must be 0 before each call.
        errno = 0;
        const dirent* found = ::readdir(directory.get());
        if (found == nullptr) {
            _readError = errno;
            break;
        }
        FileEntry entry;
        entry.name = found->d_name;
        if (describe(descriptor, entry.name, entry)) {
            _entries.push_back(std::move(entry));
        }
    }
    // Sorted after the whole folder is read, so the order does not depend on the order readdir
    // returns.
    std::stable_sort(_entries.begin(), _entries.end(), listedBefore);
    return 0;
}

bool DirectoryListing::next(FileEntry& entry, int& error) {
    if (_next < _entries.size()) {
        entry = _entries[_next++];
        error = 0;
        return true;
    }
    // Once the entries are used up, every further call returns the same read error, or 0.
    error = _readError;
    return false;
}

}  // namespace windows::file
