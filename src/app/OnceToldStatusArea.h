#pragma once

#include <string>
#include <vector>

#include "platform/statusarea/StatusArea.h"
#include "support/io/ExistsFile.h"
#include "support/io/SaveFile.h"

/// The tray icon, telling about a missing tray host only once per user: the first add that fails
/// leaves a marker file and raises as the icon does (the window then names the show-window hotkey);
/// while the marker exists, a failing add is silent. Either way the icon comes as soon as a tray host
/// appears ("TaskbarCreated"). Desktops without a tray at all would otherwise show the message at
/// every login, and panels that start after the program at most once.
class OnceToldStatusArea : public windows::window::StatusArea {
  public:
    /// The marker's name in the user's system folder.
    static constexpr const char* kMarkerName = "notrayhost";

    OnceToldStatusArea(windows::window::StatusArea& icon, std::string markerPath,
                       io::filesystem::ExistsFile& exists, io::filesystem::SaveFile& saver);

    void attach(windows::window::WindowHandle window) override { _icon.attach(window); }
    bool exists() override { return _icon.exists(); }
    void add() override;
    void remove() override { _icon.remove(); }
    void popupMenu(const std::vector<windows::window::StatusAreaMenuItem>& items) override {
        _icon.popupMenu(items);
    }

  private:
    windows::window::StatusArea& _icon;
    std::string _markerPath;
    io::filesystem::ExistsFile& _exists;
    io::filesystem::SaveFile& _saver;
};
