#pragma once

#include <string>

#include "support/io/CurrentDirectory.h"

namespace io::filesystem {

/// Composes the error text that every failure of loading and saving a file carries: the headline, the
/// file, the current directory and the system's text for errorCode. There is never a stream failure
/// behind these texts (the files are read and written with system calls), so the closing C++ exception
/// part always reads "None.".
class FileErrorText {
  public:
    explicit FileErrorText(windows::file::CurrentDirectory& currentDirectory);

    std::string compose(const std::string& headline, const std::string& path, int errorCode) const;

  private:
    windows::file::CurrentDirectory& _currentDirectory;
};

}  // namespace io::filesystem
