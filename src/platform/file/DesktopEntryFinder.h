#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/file/DesktopEntry.h"

namespace windows::file {

/// Finds the desktop entry of an installed application by its executable. The application folders are
/// searched in the desktop's order of precedence: $XDG_DATA_HOME/applications (default
/// ~/.local/share/applications), then <dir>/applications for each dir of $XDG_DATA_DIRS (default
/// /usr/local/share:/usr/share), sub-folders included. An entry shadows those with the same desktop file
/// id in later folders; hidden entries and entries that are no applications count for nothing. The
/// environment is read on every call. Stateless; any thread.
class DesktopEntryFinder {
  public:
    /// The entry whose Exec or TryExec program is the file `executable` (compared as files, so symbolic
    /// links and hard links match); a program given by name is looked up on $PATH.
    std::optional<DesktopEntry> find(const std::string& executable) const;

    /// The application folders, in order of precedence.
    static std::vector<std::string> applicationFolders();
};

}  // namespace windows::file
