#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "app/WindowRect.h"
#include "platform/html/PageHost.h"

/// A page window attached to its modal host for one run: the host is attached, captioned and named in
/// the window's `slot` on construction, and detached and forgotten on destruction (also when the run
/// ends with an exception).
class ModalAttachment {
  public:
    ModalAttachment(std::unique_ptr<ModalPageHost> host, PageWindow& window, ModalPageHost*& slot,
                    std::string_view caption)
        : _host(std::move(host)), _slot(slot) {
        _slot = _host.get();
        _host->attach(window, 0);
        _host->setCaption(std::string(caption));
    }
    ~ModalAttachment() {
        _host->detach();
        _slot = nullptr;
    }
    ModalAttachment(const ModalAttachment&) = delete;
    ModalAttachment& operator=(const ModalAttachment&) = delete;

    ModalPageHost& host() { return *_host; }
    ModalPageHost* operator->() { return _host.get(); }

    /// Where a window of its own is placed: nowhere in particular while `rect` was never saved.
    static std::optional<WindowPlacement> placementOf(const WindowRect& rect) {
        if (rect.x == WindowRect::kNeverPlaced && rect.y == WindowRect::kNeverPlaced) {
            return std::nullopt;
        }
        return WindowPlacement{rect.x, rect.y, rect.width, rect.height};
    }
    /// Writes the window's last place back into `rect`, when the browser told it.
    void keepPlacementIn(WindowRect& rect) {
        if (const std::optional<WindowPlacement> place = _host->placement()) {
            rect = {place->x, place->y, place->width, place->height};
        }
    }

  private:
    std::unique_ptr<ModalPageHost> _host;
    ModalPageHost*& _slot;
};
