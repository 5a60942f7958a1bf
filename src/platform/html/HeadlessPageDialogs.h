#pragma once

#include <memory>

#include "platform/html/HeadlessPageHost.h"

/// The dialogs of a run without pages: a modal window has no page to show and ends at once with 0, as
/// if closed, and every file dialog is cancelled. Start-up does not offer the welcome or the import on
/// it (their settings then wait for a run that can show them).
class HeadlessPageDialogs : public PageDialogs {
  public:
    std::unique_ptr<ModalPageHost> createModal(std::string_view) override {
        return std::make_unique<ClosedModalPageHost>();
    }
    std::optional<std::string> openFile(const FileDialogOptions&) override { return std::nullopt; }
    std::optional<std::string> saveFile(const FileDialogOptions&) override { return std::nullopt; }

  private:
    class ClosedModalPageHost : public ModalPageHost {
      public:
        void attach(PageWindow& window, windows::window::WindowHandle handle) override {
            _page.attach(window, handle);
        }
        void detach() override { _page.detach(); }
        void updateData(bool fromPage) override { _page.updateData(fromPage); }
        void show(bool visible) override { _page.show(visible); }
        void setCaption(const std::string& caption) override { _page.setCaption(caption); }
        void setDisabled(std::string_view id, bool disabled) override { _page.setDisabled(id, disabled); }
        bool setOptions(std::string_view id, const std::vector<PageOption>& options) override {
            return _page.setOptions(id, options);
        }
        void setVisible(std::string_view id, bool visible) override { _page.setVisible(id, visible); }
        std::int32_t runModal() override { return 0; }
        void endModal(std::int32_t) override {}

      private:
        HeadlessPageHost _page;
    };
};
