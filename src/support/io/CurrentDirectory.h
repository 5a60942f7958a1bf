#pragma once

#include <string>

namespace windows::file {

/// The process's current directory. Failures raise SetCurrentDirectoryException and
/// GetCurrentDirectoryException.
class CurrentDirectory {
  public:
    virtual ~CurrentDirectory() = default;
    virtual void setDirectory(const std::string& path) = 0;
    /// The current directory, always ending with '/'.
    virtual std::string getDirectory() = 0;
};

}  // namespace windows::file
