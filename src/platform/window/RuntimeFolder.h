#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace windows::window {

/// The per-user folder of the running application's rendezvous files (the delivery socket, the
/// single-instance lock): $XDG_RUNTIME_DIR/yarrowspamfilter. A process started without XDG_RUNTIME_DIR
/// (cron, a plain ssh session) uses the user's session folder /run/user/<uid> when it exists, so that it
/// meets the desktop's application; only without one does it fall back to /tmp/yarrowspamfilter-<uid>. Only a
/// folder that is a real directory of this user with mode 0700 is used: another user's folder of that name in
/// /tmp could read the mail delivered through it.
class RuntimeFolder {
  public:
    static constexpr const char* kName = "yarrowspamfilter";

    /// `xdgRuntimeDir`: the value of XDG_RUNTIME_DIR (unset, empty or relative means none).
    RuntimeFolder(std::optional<std::string> xdgRuntimeDir, std::uint32_t uid);
    /// The folder of the calling process's user and environment. `sessionFolders` holds the users'
    /// session runtime folders, named by uid (tests give their own).
    static RuntimeFolder fromEnvironment(const std::string& sessionFolders = "/run/user");

    const std::string& path() const { return _path; }
    /// Creates the folder (0700) when it is missing, makes sure it is safe, returns its path. Raises
    /// CreateFolderException when it cannot be created or belongs to someone else.
    std::string prepare() const;
    /// The path when the folder exists and is safe; nothing when it does not exist. Raises
    /// CreateFolderException for a folder that is not safe to use.
    std::optional<std::string> find() const;

  private:
    bool _check(bool create) const;

    std::string _path;
    std::uint32_t _uid;
};

}  // namespace windows::window
