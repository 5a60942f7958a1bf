#pragma once

#include <optional>
#include <string>

namespace windows::shell {

/// The user's application-data folder, root of the program's per-user data: $XDG_DATA_HOME, or
/// $HOME/.local/share when that is unset, empty or relative (the XDG base directory rules), with the
/// home folder taken from the user database when HOME is unset too. Returned without a trailing '/'.
class ApplicationDataFolder {
  public:
    /// The shell folder id of the roaming application-data folder, named in error texts.
    static constexpr int kFolderId = 26;
    static constexpr const char* kFailed = "Error when getting a folder path.\n";

    /// From the calling process's environment. Raises GetFolderPathException (kFailed, the folder id
    /// and the reason) when no absolute folder can be found.
    static std::string get();

    /// The rule itself, for given values of XDG_DATA_HOME and HOME (nullopt: unset). Without an
    /// absolute answer, home is looked up in the user database.
    static std::string resolve(const std::optional<std::string>& xdgDataHome,
                               const std::optional<std::string>& home);
};

}  // namespace windows::shell
