#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/WindowRect.h"
#include "platform/html/PageHost.h"
#include "platform/message/Message.h"
#include "support/interaction/ExceptionReporter.h"

/// The e-mail window ("email.html" in a browser window of its own): one message as plain text with its
/// spam probability and two training buttons. Everything shown is text a sender wrote, so every field
/// goes to the page as text, never as markup. The window is placed from the e-mail window rectangle and
/// writes it back when it closes. User-interface thread only.
class EmailDialog : public PageWindow {
  public:
    static constexpr const char* kPage = "/email.html";
    static constexpr const char* kCaption = "Filter training - is this e-mail a spam?";
    static constexpr std::int32_t kTrainAsSpam = 0;
    static constexpr std::int32_t kTrainAsGood = 1;
    static constexpr std::int32_t kNoDecision = 2;

    static constexpr std::string_view kProbability = "EMAIL_DIALOG_SPAM_PROBABILITY";
    static constexpr std::string_view kTo = "EMAIL_DIALOG_TO_FIELD";
    static constexpr std::string_view kFrom = "EMAIL_DIALOG_FROM_FIELD";
    static constexpr std::string_view kSubject = "EMAIL_DIALOG_SUBJECT_FIELD";
    static constexpr std::string_view kBody = "EMAIL_DIALOG_BODY_FIELD";
    static constexpr std::string_view kAttachments = "EMAIL_DIALOG_ATTACHMENT_FIELD";
    static constexpr std::string_view kGoodButton = "EMAIL_DIALOG_GOOD_BUTTON";
    static constexpr std::string_view kSpamButton = "EMAIL_DIALOG_SPAM_BUTTON";

    /// Reads the fields from the message (switching it to generate a text body from HTML).
    EmailDialog(PageDialogs& dialogs, util::interaction::ExceptionReporter& reporter,
                windows::com::message::Message& message, double probability, WindowRect& rect);

    /// kTrainAsSpam, kTrainAsGood, or kNoDecision (closed, Escape).
    std::int32_t DoModal();

    const std::string& to() const { return _to; }
    const std::string& from() const { return _from; }
    const std::string& subject() const { return _subject; }
    const std::string& body() const { return _body; }
    const std::string& attachments() const { return _attachments; }
    const std::string& probabilityText() const { return _probabilityText; }

    void DoDataExchange(PageExchange& exchange) override;
    bool onPageEvent(std::string_view elementId, PageEvent event) override;
    void OnDocumentComplete() override;

  private:
    void OnButtonGood();
    void OnButtonSpam();

    PageDialogs& _dialogs;
    util::interaction::ExceptionReporter& _reporter;
    WindowRect& _rect;
    ModalPageHost* _host = nullptr;
    std::string _to;
    std::string _from;
    std::string _subject;
    std::string _body;
    std::string _attachments;
    std::string _probabilityText;
};
