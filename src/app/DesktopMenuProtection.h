#pragma once

#include <string>
#include <vector>

#include "app/MenuProtection.h"

/// MenuProtection by user-level desktop-entry overrides: for an e-mail program's entry in a system
/// application folder, a copy under the same name in the user's application folder
/// ($XDG_DATA_HOME/applications), which the desktop prefers, whose Exec lines run through yarrow-run.
/// Each copy carries kMarker; turnOff removes exactly the files that carry it. System files and the
/// user's own entries are never changed.
class DesktopMenuProtection : public MenuProtection {
  public:
    static constexpr const char* kMarker = "X-Yarrow-Spam-Filter=yarrow-run";

    /// `userFolder` gets the overrides; `systemFolders` are searched in order (an entry shadows one with
    /// the same name later); `yarrowRun` is the full path of yarrow-run.
    DesktopMenuProtection(std::string userFolder, std::vector<std::string> systemFolders,
                          std::string yarrowRun);

    /// The desktop's application folders from the environment (DesktopEntryFinder), yarrow-run in
    /// `programFolder`.
    static DesktopMenuProtection fromEnvironment(const std::string& programFolder);

    bool isOn() const override;
    std::size_t turnOn(const std::vector<std::string>& programs) override;
    void turnOff() override;

    /// `entry` (a desktop file's text) with its Exec lines run through `yarrowRun`, D-Bus activation
    /// off (it would bypass Exec) and kMarker in its main group.
    static std::string overridden(const std::string& entry, const std::string& yarrowRun);

  private:
    std::vector<std::string> _ours() const;

    std::string _userFolder;
    std::vector<std::string> _systemFolders;
    std::string _yarrowRun;
};
