#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/html/PageHost.h"

/// A modal window ("progress.html") with a line of text, a progress bar and Cancel, shown while long
/// work runs: the work reports through update(), which keeps the page current and lets its events
/// (and mail deliveries) through, and answers false once the user cancelled. User-interface thread only.
class ProgressDialog : public PageWindow {
  public:
    static constexpr const char* kPage = "/progress.html";
    static constexpr std::string_view kText = "PROGRESS_TEXT";
    static constexpr std::string_view kBar = "PROGRESS_BAR";
    static constexpr std::string_view kCancel = "PROGRESS_CANCEL";

    ProgressDialog(PageDialogs& dialogs, std::string caption);

    /// Shows the window, runs `work` and closes the window when it returns.
    void run(const std::function<void(ProgressDialog&)>& work);
    /// The text and how much is done (0 to 1); false once the user cancelled (Cancel, Escape, the close
    /// box). Updates the page at most ten times a second.
    bool update(const std::string& text, double done);
    bool cancelled() const { return _cancelled; }

    void DoDataExchange(PageExchange& exchange) override;
    bool onPageEvent(std::string_view elementId, PageEvent event) override;
    void OnDocumentComplete() override;

  private:
    PageDialogs& _dialogs;
    std::string _caption;
    ModalPageHost* _host = nullptr;
    bool _cancelled = false;
    std::string _text;
    std::string _value = "0";
    std::chrono::steady_clock::time_point _shown{};
};
