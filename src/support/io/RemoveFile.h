#pragma once

#include <string>

namespace io::filesystem {

/// Deletes files; a file that is not there is not an error. Failures raise RemoveFileException.
class RemoveFile {
  public:
    virtual ~RemoveFile() = default;
    virtual void remove(const std::string& path) = 0;
};

}  // namespace io::filesystem
