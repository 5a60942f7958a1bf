#pragma once

#include <string>

#include "support/io/FileEntry.h"

namespace windows::file {

/// What a FileFinder walk asks of its user, once per folder entry.
class FileFinderCallback {
  public:
    /// Answers of onFile.
    static constexpr int kContinueOrRaise = 0;  ///< go on; a failed step raises FileFinderException
    static constexpr int kStop = 1;             ///< end the whole walk at once
    static constexpr int kContinue = 2;         ///< go on; a failed step ends the walk quietly

    /// Positions of an entry.
    static constexpr int kFirst = 0;
    static constexpr int kNext = 1;

    virtual ~FileFinderCallback() = default;
    /// Called for each entry of folder. When failed is true, the folder could not be opened (position
    /// kFirst) or read further (kNext), and entry is empty.
    virtual int onFile(const FileEntry& entry, int position, bool failed, const std::string& folder) = 0;
    /// Whether the walk goes into the sub-folder entry of folder.
    virtual bool descend(const FileEntry& entry, const std::string& folder) = 0;
};

}  // namespace windows::file
