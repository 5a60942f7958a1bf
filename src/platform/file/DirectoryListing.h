#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "support/io/FileEntry.h"

namespace windows::file {

/// The entries of one folder, read at once so that a walk sees a stable, sorted list: "." and ".."
/// first, then the names in byte order. Entries that vanish while the folder is read are left out.
class DirectoryListing {
  public:
    /// Reads folder; returns 0, or the errno of opening it (nothing is listed then). A failure while
    /// reading keeps the entries read so far and is reported by next after them.
    int read(const std::string& folder);

    /// Takes the next entry. At the end it returns false with error 0, or with the errno of a failed read.
    bool next(FileEntry& entry, int& error);

    const std::vector<FileEntry>& entries() const { return _entries; }
    /// errno of a read that failed after entries(), or 0.
    int readError() const { return _readError; }

  private:
    std::vector<FileEntry> _entries;
    std::size_t _next = 0;
    int _readError = 0;
};

}  // namespace windows::file
