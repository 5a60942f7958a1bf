#pragma once

#include "platform/html/PageHost.h"

/// The page host of a run without pages: there is no page to fill or read, so every exchange leaves
/// the window's state as it is. The application runs on it until the HTML host exists, and tests use
/// it where pages do not matter.
class HeadlessPageHost : public PageHost {
  public:
    void attach(PageWindow& window, windows::window::WindowHandle) override { _window = &window; }
    void detach() override { _window = nullptr; }
    void updateData(bool) override {}
    void show(bool visible) override { _visible = visible; }
    void setCaption(const std::string&) override {}
    void setDisabled(std::string_view, bool) override {}
    bool setOptions(std::string_view, const std::vector<PageOption>&) override { return false; }
    void setVisible(std::string_view, bool) override {}

    bool attached() const { return _window != nullptr; }
    bool visible() const { return _visible; }

  private:
    PageWindow* _window = nullptr;
    bool _visible = false;
};
