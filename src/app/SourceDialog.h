#pragma once

#include <string>
#include <string_view>

#include "platform/html/PageHost.h"
#include "support/interaction/ExceptionReporter.h"

/// The source window ("source.html" in a browser window of its own): the raw message as plain text, cut
/// as the e-mail window cuts its body. User-interface thread only.
class SourceDialog : public PageWindow {
  public:
    static constexpr const char* kPage = "/source.html";
    static constexpr const char* kCaption = "View e-mail source";
    static constexpr std::string_view kText = "SOURCE_TEXT";

    SourceDialog(PageDialogs& dialogs, util::interaction::ExceptionReporter& reporter, std::string source);

    void DoModal();
    const std::string& text() const { return _text; }

    void DoDataExchange(PageExchange& exchange) override;
    bool onPageEvent(std::string_view elementId, PageEvent event) override;
    void OnDocumentComplete() override;

  private:
    PageDialogs& _dialogs;
    util::interaction::ExceptionReporter& _reporter;
    ModalPageHost* _host = nullptr;
    std::string _text;
};
