#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/statusarea/StatusArea.h"

namespace windows::window {

/// The tray icon of a session without a tray host (no desktop, or no StatusNotifierItem host): every
/// add fails with the tray's error text and the reason, so the main window tells the user to use the
/// show-window hotkey instead. It stands in until the desktop implementation exists.
class HeadlessStatusArea : public StatusArea {
  public:
    static constexpr const char* kAddFailed =
        "Error when adding the icon in the taskbar notification area (system tray).\n";
    static constexpr const char* kNoTrayHost = "There is no tray host in this session.";

    HeadlessStatusArea(std::int32_t iconId, std::uint32_t callbackMessage, std::string tooltip);

    void attach(WindowHandle window) override;
    bool exists() override { return false; }
    void add() override;
    void remove() override {}
    void popupMenu(const std::vector<StatusAreaMenuItem>&) override {}

    const std::string& tooltip() const { return _tooltip; }

  private:
    std::int32_t _iconId;
    std::uint32_t _callbackMessage;
    std::string _tooltip;
    WindowHandle _window = 0;
};

}  // namespace windows::window
