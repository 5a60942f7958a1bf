#pragma once

#include <string>

namespace io::filesystem {

/// Tests whether a path names something that is not a folder.
class ExistsFile {
  public:
    virtual ~ExistsFile() = default;
    virtual bool exists(const std::string& path) = 0;
};

}  // namespace io::filesystem
