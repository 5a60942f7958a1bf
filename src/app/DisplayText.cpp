/*
 * Converts message text to the form the text windows show, cutting long text at a character start.
 */
#include "app/DisplayText.h"

#include "platform/message/CharsetText.h"
#include "spamfilter/MailDisplay.h"

std::string toShownText(std::string_view text) {
    using brindle::yarrowspam::kMaxDisplayText;
    using windows::com::message::CharsetText;
    if (text.size() <= kMaxDisplayText) {
        return CharsetText::fromWide(CharsetText::toWide(text));
    }
    // A byte of the form 10xxxxxx continues a character, so a limit that lands on the second byte
    // of a two-byte character moves back one to its lead byte and drops that character whole.
    std::size_t cut = kMaxDisplayText;
    // A character cut in two would show as a broken one.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    std::string shown = CharsetText::fromWide(CharsetText::toWide(text.substr(0, cut)));
    shown += brindle::yarrowspam::kTruncatedNotice;
    return shown;
}
