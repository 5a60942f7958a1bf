#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/io/FileFinderCallback.h"

namespace brindle::yarrowspam {

/// Collects the files of one folder (not its sub-folders) during a FileFinder walk, each with its
/// creation time, for the Training Arena's load and trim. Folders and hidden entries (names starting
/// with '.', such as a save's temporary file) are left out. A folder that cannot be read raises the
/// walk's FileFinderException. Used for one walk, on one thread.
class FileCollector : public windows::file::FileFinderCallback {
  public:
    struct File {
        std::string path;
        std::uint64_t creationTime = 0;
    };

    /// Room for `expected` files is reserved up front.
    explicit FileCollector(std::size_t expected = 0);

    int onFile(const windows::file::FileEntry& entry, int position, bool failed,
               const std::string& folder) override;
    bool descend(const windows::file::FileEntry& entry, const std::string& folder) override;

    std::vector<File>& files() { return _files; }
    /// Sorts newest first by creation time; files of the same time keep the order they were found in.
    void sortNewestFirst();

  private:
    std::vector<File> _files;
};

}  // namespace brindle::yarrowspam
