#pragma once

#include <string>

namespace windows::file {

/// Creates one folder. Failures raise exceptions::CreateFolderException.
class CreateFolder {
  public:
    virtual ~CreateFolder() = default;
    /// An existing folder is an error only when failIfExists is true.
    virtual void create(const std::string& path, bool failIfExists) = 0;
};

}  // namespace windows::file
