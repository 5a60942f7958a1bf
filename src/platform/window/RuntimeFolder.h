#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/window/DeliveryProtocol.h"

namespace windows::window {

/// The per-user folder of the running application's rendezvous files (the delivery socket, the
/// single-instance lock), named by the delivery protocol's folder rule (delivery::runtimeFolder in
/// DeliveryProtocol.h): $XDG_RUNTIME_DIR/yarrowspamfilter, else the user's private session folder
/// /run/user/<uid>/yarrowspamfilter, else /tmp/yarrowspamfilter-<uid>. Only a folder that is a real
/// directory of this user with mode 0700 is used: another user's folder of that name in /tmp could read
/// the mail delivered through it.
class RuntimeFolder {
  public:
    /// The texts of CreateFolderException besides CreateFolderImpl::kFailedText (when mkdir fails); each is
    /// followed by the path, ".\n\n" and the system error text.
    static constexpr const char* kOpenFailedText =
        "Could not open the directory (it must be a directory, not a link): ";
    static constexpr const char* kStatusFailedText = "Could not read the status of the directory: ";
    static constexpr const char* kMakePrivateFailedText = "Could not make the directory private: ";

    /// `xdgRuntimeDir`: the value of XDG_RUNTIME_DIR (unset, empty or relative means none); the
    /// session folder is not looked at.
    RuntimeFolder(std::optional<std::string> xdgRuntimeDir, std::uint32_t uid);
    /// The folder of the calling process's user and environment. `sessionFolders` holds the users'
    /// session runtime folders, named by uid (tests give their own).
    static RuntimeFolder fromEnvironment(
        const std::string& sessionFolders = std::string(delivery::kSessionFolders));

    const std::string& path() const { return _path; }
    /// Creates the folder (0700) when it is missing, makes sure it is safe, returns its path. Raises
    /// CreateFolderException when it cannot be created or belongs to someone else.
    std::string prepare() const;
    /// The path when the folder exists and is safe; nothing when it does not exist. Raises
    /// CreateFolderException for a folder that is not safe to use.
    std::optional<std::string> find() const;

  private:
    struct Named {};  // tells the constructor below from the public one
    RuntimeFolder(Named, std::string path, std::uint32_t uid) : _path(std::move(path)), _uid(uid) {}
    bool _check(bool create) const;

    std::string _path;
    std::uint32_t _uid;
};

}  // namespace windows::window
