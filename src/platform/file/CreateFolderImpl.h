#pragma once

#include <string>

#include "support/io/CreateFolder.h"

namespace windows::file {

/// Creates folders with mkdir, readable by their owner only (0700): every folder the program creates
/// holds the user's mail and training. Stateless; any thread.
class CreateFolderImpl : public CreateFolder {
  public:
    /// The text of CreateFolderException: this, the path, ".\n\n" and the system error text.
    static constexpr const char* kFailedText = "Could not create the directory: ";

    /// With failIfExists false, an existing folder (or a symbolic link to one) is accepted; an existing
    /// path that is no folder is still an error (EEXIST), since nothing could be stored in it.
    void create(const std::string& path, bool failIfExists) override;
};

}  // namespace windows::file
