#pragma once

#include <string>

#include "platform/file/DirectoryListing.h"
#include "support/io/FileFinder.h"

namespace windows::file {

/// Walks folders depth first over DirectoryListing. Each folder's entries come in DirectoryListing's
/// order ("." and ".." first); sub-folders are walked right after their entry, when the callback's
/// descend agrees. Symbolic links to folders are reported but never descended into, so a link loop
/// cannot make the walk endless. An onFile answer of kStop ends the whole walk, also from a
/// sub-folder. Stateless; any thread.
class FileFinderImpl : public FileFinder {
  public:
    /// The texts of FileFinderException: headline, the folder, a blank line, the system error text.
    static constexpr const char* kStartFailedText =
        "Error when using the FindFirstFile system call. \nThe error occured when opening a find file "
        "handle. "
        "Initial file/folder: ";
    static constexpr const char* kNextFailedText =
        "Error when enumerating files/folders with FindNextFile. \nEnumerating files in: ";

    void find(const std::string& startFolder, FileFinderCallback& callback) override;

  protected:
    /// The next-entry step (a seam for tests that need a failing step): the listing's next entry, or
    /// false at its end with error 0, or with the errno of a failed read.
    virtual bool _nextEntry(DirectoryListing& listing, FileEntry& entry, int& error);

  private:
    /// Returns false when the callback stopped the walk.
    bool _walk(const std::string& folder, FileFinderCallback& callback);
};

}  // namespace windows::file
