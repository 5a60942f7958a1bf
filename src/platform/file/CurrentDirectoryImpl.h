#pragma once

#include <string>

#include "support/io/CurrentDirectory.h"

namespace windows::file {

/// The process's current directory over chdir/getcwd. Stateless; any thread.
class CurrentDirectoryImpl : public CurrentDirectory {
  public:
    /// The texts of the exceptions, each followed by the system error text: kSetFailedText + path +
    /// kSetFailedTailText, or kGetFailedText.
    static constexpr const char* kSetFailedText = "Could not set the directory, ";
    static constexpr const char* kSetFailedTailText = ", to the current directory.\n\n";
    static constexpr const char* kGetFailedText = "Couldn't get the current directory.\n\n ";

    void setDirectory(const std::string& path) override;
    /// Not limited in length; '/' is appended unless the directory already ends with it (the root).
    std::string getDirectory() override;
};

}  // namespace windows::file
