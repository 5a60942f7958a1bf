/*
 * Checks the e-mail window against a recording page host. Each test queues scripted users in
 * dialogs.users, which act on the windows in the order they open, and then reads back the caption
 * and the elements each window was given. The first test feeds a message full of markup and
 * quoting tricks, checks that every field arrives as text, and checks that the user's choice is
 * mapped back. The second drives SourceDialog across the display limit.
 */
#include "app/EmailDialog.h"

#include <gtest/gtest.h>

#include <string>

#include "app/SourceDialog.h"
#include "app/testing/RecordingPageHost.h"
#include "platform/message/MessageImpl.h"
#include "support/RecordingReporter.h"

namespace {

using testsupport::RecordingModalPageHost;

// The message holds markup, quotes that would end an HTML attribute, an entity, byte sequences
// that are not plain ASCII and a javascript link. It also has two base64 parts, of which only
// z.bin carries an attachment disposition.
const std::string kHostile =
    "From: \"Eve' onmouseover='window.owned=1 &amp;\" <evil@example.org>\r\n"
    "To: \"\xE2\x80\xAEmoc.live\" <me@example.org>\r\n"
    "Subject: <script>window.owned=1</script> \xC3\x28 bad UTF-8\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
    "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
    "<a href=\"javascript:window.owned=1\">click</a>\r\n"
    "--b\r\nContent-Type: application/octet-stream; name=\"z.bin\"\r\n"
    "Content-Disposition: attachment; filename=\"z.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\nAAAA\r\n"
    "--b\r\nContent-Type: application/octet-stream; name=\"a.bin\"\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\nAAAA\r\n"
    "--b--\r\n";

TEST(EmailDialogTest, ShowsEveryFieldAsTextAndEndsWithTheUsersChoice) {
    windows::com::message::MessageImpl message(kHostile);
    testsupport::RecordingPageDialogs dialogs;
    testsupport::RecordingReporter reporter;
    WindowRect rect;
    // Queued before the window opens; this user clicks the spam button on that window's page.
    dialogs.users.push_back([](RecordingModalPageHost& host) { host.page.click(EmailDialog::kSpamButton); });
    EmailDialog dialog(dialogs, reporter, message, 0.873, rect);
    EXPECT_EQ(dialog.DoModal(), EmailDialog::kTrainAsSpam);
    const auto& page = dialogs.windows.at(0).elements;
    EXPECT_EQ(dialogs.windows.at(0).caption, "Filter training - is this e-mail a spam?");
    // The entity stays as the literal "&amp;", which shows the From name went in as text and was
    // not parsed as markup.
    EXPECT_EQ(page.at(std::string(EmailDialog::kFrom)).text, "Eve' onmouseover='window.owned=1 &amp;");
    EXPECT_TRUE(page.at(std::string(EmailDialog::kFrom)).html.empty());  // text, never markup
    EXPECT_EQ(page.at(std::string(EmailDialog::kTo)).text, "\xE2\x80\xAEmoc.live");
    EXPECT_NE(page.at(std::string(EmailDialog::kSubject)).text.find("<script>"), std::string::npos);
    EXPECT_NE(page.at(std::string(EmailDialog::kBody)).text.find("javascript:"), std::string::npos);
    // Expected sorted and listed once, although z.bin is both a base64 part and an attachment.
    EXPECT_EQ(page.at(std::string(EmailDialog::kAttachments)).text, "a.bin; z.bin");  // union, sorted, once
    // 0.873 times 100 is 87.3, shown as the whole number 87.
    EXPECT_EQ(page.at(std::string(EmailDialog::kProbability)).text, "87");

    dialogs.users.push_back([](RecordingModalPageHost& host) { host.page.click(EmailDialog::kGoodButton); });
    EXPECT_EQ(EmailDialog(dialogs, reporter, message, 0.5, rect).DoModal(), EmailDialog::kTrainAsGood);
    // Closing the window (result 0 from the host) trains nothing.
    EXPECT_EQ(EmailDialog(dialogs, reporter, message, 0.5, rect).DoModal(), EmailDialog::kNoDecision);
    // None of the three runs reported an exception.
    EXPECT_TRUE(reporter.empty());
}

TEST(EmailDialogTest, CutsLongTextsAfterTheLimit) {
    const std::string notice = "\n\n[THE E-MAIL HAS BEEN TRUNCATED]";
    struct Case {
        std::size_t length;
        bool cut;
    };
    // The two lengths sit either side of the limit: 400000 bytes are shown whole, and 400001 are
    // cut to 400000 plus the notice.
    for (const Case c : {Case{400000, false}, Case{400001, true}}) {
        const std::string source(c.length, 'x');
        testsupport::RecordingPageDialogs dialogs;
        testsupport::RecordingReporter reporter;
        SourceDialog dialog(dialogs, reporter, source);
        dialog.DoModal();
        const std::string& shown = dialogs.windows.at(0).elements.at("SOURCE_TEXT").text;
        EXPECT_EQ(dialogs.windows.at(0).caption, "View e-mail source");
        EXPECT_EQ(shown, c.cut ? std::string(400000, 'x') + notice : source);
    }
    // A character is never cut in two: the text stays valid UTF-8.
    std::string accented(399999, 'x');
    // That makes 399999 + 4 bytes. The limit of 400000 falls on the second byte of the first
    // two-byte character, so the cut moves back to 399999 and both characters are dropped before
    // the notice.
    accented += "\xC3\xA9\xC3\xA9";
    testsupport::RecordingPageDialogs dialogs;
    testsupport::RecordingReporter reporter;
    SourceDialog(dialogs, reporter, accented).DoModal();
    EXPECT_EQ(dialogs.windows.at(0).elements.at("SOURCE_TEXT").text, std::string(399999, 'x') + notice);
}

}  // namespace
