#pragma once

#include <string>
#include <vector>

#include "support/io/FindFiles.h"

namespace windows::file {

/// FindFiles over DirectoryListing: the folder is read once per call and every mask matched against its
/// names with fnmatch (case-sensitive, '*' also matches a leading '.'). Within a mask, names come in
/// DirectoryListing's order. A missing folder is an error; a folder where nothing matches yields
/// nothing. Stateless; any thread.
class FindFilesImpl : public FindFiles {
  public:
    /// The text of FindFilesException: kFailedText, the step, kFolderText, the folder, a blank line and
    /// the system error text.
    static constexpr const char* kFailedText =
        "Error when trying to get first level directories. \nThe error occured when ";
    static constexpr const char* kFolderText = ". Initial directory: ";

    std::vector<std::string> find(const std::string& folder, const std::string& masks,
                                  std::uint32_t attributeMask, const std::vector<std::string>& excludedNames,
                                  bool filesOnly) override;
};

}  // namespace windows::file
