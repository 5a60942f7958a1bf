#pragma once

#include <string>

namespace windows::file {

/// Creates every level of a relative folder path below a base folder.
class CreateDirectoryStructure {
  public:
    virtual ~CreateDirectoryStructure() = default;
    /// Creates each level of relative (split at '/') below base; levels that exist are not errors.
    /// Returns base + relative joined unchanged: the caller supplies the separator between them.
    virtual std::string create(const std::string& base, const std::string& relative) = 0;
};

}  // namespace windows::file
