#pragma once

#include <string>

#include "platform/info/OsInfo.h"
#include "support/io/ExistsFile.h"
#include "support/io/LoadFile.h"

/// The error log that the settings page shows: the application's assertion log (guiassertions.txt)
/// followed by the interceptor's (dllassertions.txt), and the HTML of the window that shows it with the
/// system information a bug report needs. Uses the file objects it is given; user-interface thread.
class ErrorLog {
  public:
    static constexpr const char* kCaption = "Error log";

    ErrorLog(io::filesystem::LoadFile& loader, io::filesystem::ExistsFile& exists,
             std::string guiAssertionsPath, std::string dllAssertionsPath);

    /// True when either log exists.
    bool exists();
    /// Both logs' texts, each only if it exists; empty when there is nothing to show.
    std::string read();

    /// The window's HTML for the log text `log`. The log holds text from outside the program (message
    /// fields, server answers), so it is escaped; only its line ends become line breaks.
    static std::string html(const std::string& log, const windows::info::OsInfo& osInfo,
                            const std::string& contactEmail, const std::string& productName,
                            const std::string& version);

  private:
    io::filesystem::LoadFile& _loader;
    io::filesystem::ExistsFile& _exists;
    std::string _guiAssertionsPath;
    std::string _dllAssertionsPath;
};
