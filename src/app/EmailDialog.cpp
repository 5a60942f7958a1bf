/*
 * Builds the e-mail window's texts from one message in the constructor, then shows them in a modal
 * page window that DoModal attaches to this object through ModalAttachment. Once the page has
 * loaded, OnDocumentComplete calls updateData(false), and DoDataExchange writes each field to the
 * page only in that direction. The two buttons end the run with their result plus 10, and DoModal
 * maps that back, so any other ending gives no decision.
 */
#include "app/EmailDialog.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "app/DisplayText.h"
#include "app/ModalAttachment.h"
#include "app/PageEventMap.h"
#include "platform/message/CharsetText.h"
#include "spamfilter/MailDisplay.h"
#include "support/interaction/Guarded.h"

namespace {

using windows::com::message::CharsetText;

std::string utf8(const std::wstring& text) {
    return CharsetText::fromWide(text);
}

/// The attachment names and the base64 part names, each sorted, merged without duplicates.
std::string attachmentUnion(const windows::com::message::Message& message) {
    std::vector<std::wstring> names = message.getAttachmentNames();
    std::vector<std::wstring> parts = message.getBase64PartNames();
    // std::set_union needs both ranges sorted.
    std::sort(names.begin(), names.end());
    std::sort(parts.begin(), parts.end());
    std::vector<std::wstring> all;
    // set_union keeps a name found in both lists once, but it keeps a name repeated within one
    // list, and unique then removes the adjacent repeats. For names {z} and parts {a, z, z} the
    // union is {a, z, z} and the result is "a; z".
    std::set_union(names.begin(), names.end(), parts.begin(), parts.end(), std::back_inserter(all));
    all.erase(std::unique(all.begin(), all.end()), all.end());
    std::string joined;
    for (const std::wstring& name : all) {
        // The separator goes only between names, so a message with no names gives an empty string.
        if (!joined.empty()) {
            joined += "; ";
        }
        joined += utf8(name);
    }
    return joined;
}

}  // namespace

EmailDialog::EmailDialog(PageDialogs& dialogs, util::interaction::ExceptionReporter& reporter,
                         windows::com::message::Message& message, double probability, WindowRect& rect)
    : _dialogs(dialogs), _reporter(reporter), _rect(rect) {
    using namespace brindle::yarrowspam;
    // Set before getTextBody is read below, so that the body shown is the generated text body.
    message.setAutoGenerateTextBody(true);
    _to = toDisplayNames(utf8(message.getTo()));
    _from = toDisplayNames(utf8(message.getFrom()));
    _subject = utf8(message.getSubject());
    _body = toShownText(utf8(message.getTextBody()));
    _attachments = attachmentUnion(message);
    // A probability of 0.873 becomes 87.3 here before it is turned into whole-number text; the
    // test expects "87".
    _probabilityText = toWholeNumberText(probability * 100.0);
}

std::int32_t EmailDialog::DoModal() {
    std::int32_t result = 0;
    {
        // Scoped so that the attachment's lifetime ends with the window run. keepPlacementIn then
        // writes the window's final placement back into _rect.
        ModalAttachment run(_dialogs.createWindow(kPage, ModalAttachment::placementOf(_rect), true), *this,
                            _host, kCaption);
        // runModal returns the value given to endModal: 11 from the good button, 10 from the spam
        // button, and 0 when the window is closed any other way.
        result = run->runModal();
        run.keepPlacementIn(_rect);
    }
    // The close box, Escape and a closed browser window end the run with 0: no decision.
    return result == kTrainAsGood + 10 ? kTrainAsGood
                                       : (result == kTrainAsSpam + 10 ? kTrainAsSpam : kNoDecision);
}

void EmailDialog::DoDataExchange(PageExchange& exchange) {
    // Nothing is read back from the page; the exchange only writes.
    if (exchange.fromPage()) {
        return;
    }
    exchange.innerText(kProbability, _probabilityText);
    exchange.innerText(kTo, _to);
    exchange.innerText(kFrom, _from);
    exchange.innerText(kSubject, _subject);
    exchange.innerText(kBody, _body);
    exchange.innerText(kAttachments, _attachments);
}

bool EmailDialog::onPageEvent(std::string_view elementId, PageEvent event) {
    using Handler = PageEventHandler<EmailDialog>;
    // One static table serves every instance. dispatchPageEvent finds the row for the element and
    // the event, is given the reporter and the row's name, and returns whether it handled the
    // event.
    static constexpr Handler kEventMap[] = {
        {kGoodButton, PageEvent::kClick, &EmailDialog::OnButtonGood, "EmailDialog::OnBnClickedGood"},
        {kSpamButton, PageEvent::kClick, &EmailDialog::OnButtonSpam, "EmailDialog::OnBnClickedSpam"},
    };
    return dispatchPageEvent(*this, _reporter, kEventMap, elementId, event);
}

void EmailDialog::OnDocumentComplete() {
    // An exception from the page update goes to the reporter under this name instead of leaving
    // the callback.
    util::interaction::guarded(_reporter, "EmailDialog::OnDocumentComplete",
                               [&] { _host->updateData(false); });
}

// The host ends a closed window with 0, which is also "train as spam": the buttons end with the result
// plus 10 so that closing the window can never train.
void EmailDialog::OnButtonGood() {
    _host->endModal(kTrainAsGood + 10);
}

void EmailDialog::OnButtonSpam() {
    _host->endModal(kTrainAsSpam + 10);
}
