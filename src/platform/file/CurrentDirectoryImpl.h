#pragma once

#include <string>

#include "support/io/CurrentDirectory.h"

namespace windows::file {

/// The process's current directory over chdir/getcwd. Stateless; any thread.
class CurrentDirectoryImpl : public CurrentDirectory {
  public:
    void setDirectory(const std::string& path) override;
    /// Not limited in length; '/' is appended unless the directory already ends with it (the root).
    std::string getDirectory() override;
};

}  // namespace windows::file
