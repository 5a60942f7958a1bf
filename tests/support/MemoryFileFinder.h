/*
 * Emulates a folder search over MemoryFileSystem's map. Each path lying directly under the start
 * folder is reported to the callback, in the map's path order, with its creation time taken from
 * times. When folderFails is set, it instead makes one error report and throws if the callback
 * answers 0, as a failed first lookup would.
 */
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "support/MemoryFileSystem.h"
#include "support/exceptions/Exceptions.h"
#include "support/io/FileFinder.h"

namespace testsupport {

/// Lists the memory file system's files of one folder with the creation times the test gives them.
class MemoryFileFinder : public windows::file::FileFinder {
  public:
    explicit MemoryFileFinder(testsupport::MemoryFileSystem& files) : _files(files) {}

    void find(const std::string& startFolder, windows::file::FileFinderCallback& callback) override {
        if (folderFails) {
            // The error report has an empty entry, kFirst and the error flag set. A callback that
            // returns nonzero takes the error as handled, and nothing is thrown.
            if (callback.onFile({}, windows::file::FileFinderCallback::kFirst, true, startFolder) == 0) {
                throw exceptions::FileFinderException("Error when using the FindFirstFile system call. ");
            }
            return;
        }
        int position = windows::file::FileFinderCallback::kFirst;
        for (const auto& [path, bytes] : _files.files) {
            const std::string prefix = startFolder + "/";
            // Skips paths outside the folder and in its subfolders: for start folder "a", "a/x" is
            // listed, but "a/b/x" and "ab/x" are not.
            if (path.rfind(prefix, 0) != 0 || path.find('/', prefix.size()) != std::string::npos) {
                continue;
            }
            windows::file::FileEntry entry;
            entry.name = path.substr(prefix.size());
            // Names starting with a dot are reported as hidden, the rest as normal.
            entry.attributes =
                entry.name[0] == '.' ? windows::file::FileEntry::kHidden : windows::file::FileEntry::kNormal;
            // operator[] gives 0 for a path the test gave no time, and adds that path to times.
            entry.creationTime = times[path];
            // The first reported file gets kFirst and each later one kNext. A kStop answer ends
            // the listing early.
            if (callback.onFile(entry, position, false, startFolder) ==
                windows::file::FileFinderCallback::kStop) {
                return;
            }
            position = windows::file::FileFinderCallback::kNext;
        }
    }

    std::map<std::string, std::uint64_t> times;
    bool folderFails = false;

  private:
    testsupport::MemoryFileSystem& _files;
};

}  // namespace testsupport
