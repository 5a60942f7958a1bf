#pragma once

#include <string>

#include "support/io/RemoveFile.h"

namespace io::filesystem {

/// Deletes files with unlink. A missing file is no error; a folder is refused (EISDIR). As everywhere on
/// Linux, the file's own permissions do not protect it: the folder's do. Stateless; any thread.
class RemoveFileImpl : public RemoveFile {
  public:
    /// The text of RemoveFileException: kFailedText + path + kFailedTailText + the system error text.
    static constexpr const char* kFailedText = "Couldn't delete the file '";
    static constexpr const char* kFailedTailText = "' file using the 'DeleteFile' system call.\n";

    void remove(const std::string& path) override;
};

}  // namespace io::filesystem
