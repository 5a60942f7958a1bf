/*
 * Checks MessageImpl against three sample messages and short inline ones. The cases cover decoding
 * encoded words and formatting addresses, reading text and HTML bodies in their declared charsets,
 * generating a text body from HTML, and which parts count as attachments or base64 parts. They
 * also cover how a missing date raises, sent dates converted to local time, input without a header
 * block, and what getStream writes after each change. Most tests parse a fresh message, because
 * the changing operations rewrite the parsed tree.
 */
#include "platform/message/MessageImpl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/message/OleDate.h"
#include "support/exceptions/Exceptions.h"

namespace {

using windows::com::message::MessageImpl;
using windows::com::message::OleDate;

// Builds a vector from wide literals so that lists of names compare with EXPECT_EQ.
std::vector<std::wstring> names(std::initializer_list<const wchar_t*> list) {
    return {list.begin(), list.end()};
}

// Turns written or attachment bytes into a narrow string for comparisons and find.
std::string text(const io::filesystem::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Text and HTML alternatives; quoted-printable Latin-1 text, base64 UTF-8 HTML, encoded-word headers.
const char kAlternative[] =
    "From fred@example.org  Thu Aug 22 13:17:22 2002\n"
    "From: =?UTF-8?B?SsO8cmdlbiBNw7xsbGVy?= <juergen@example.de>\n"
    "To: \"Anna Berg\" <anna@example.org>, Bob Stone <bob@example.org>, carol@example.org\n"
    "Sender: list-owner@example.org\n"
    "Reply-To: replies@example.org\n"
    "Subject: =?ISO-8859-1?Q?Gr=FC=DFe_aus_K=F6ln?= und =?utf-8?q?mehr_=E2=82=AC?=\n"
    "Date: Thu, 22 Aug 2002 13:17:22 +0200\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/alternative; boundary=\"alt\"\n"
    "\n"
    "--alt\n"
    "Content-Type: text/plain; charset=iso-8859-1\n"
    "Content-Transfer-Encoding: quoted-printable\n"
    "\n"
    "Sch=F6ne Gr=FC=DFe, 100 =80.\n"
    "--alt\n"
    "Content-Type: text/html; charset=utf-8\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "PHA+U2Now7ZuZSBHcsO8w59lPC9wPg==\n"
    "--alt--\n";

// An HTML-only message whose charset is named only in the page.
const char kHtmlOnly[] =
    "From: shop@example.com\n"
    "Subject: Offer\n"
    "Content-Type: text/html\n"
    "\n"
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
    "<title>Hidden</title><style>p {color: red}</style></head>"
    "<body><p>Caf\xe9 &amp; more</p><p>Second<br>line</p><script>alert(1)</script></body></html>\n";

// Attachments with encoded file names, an inline image that is no attachment, and a part whose
// transfer encoding is written in capitals.
const char kMixed[] =
    "From: sender@example.com\n"
    "To: you@example.com\n"
    "Subject: Files\n"
    "Date: Mon, 2 Sep 2002 08:00:00 +0000\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/mixed; boundary=\"mix\"\n"
    "\n"
    "--mix\n"
    "Content-Type: multipart/related; boundary=\"rel\"\n"
    "\n"
    "--rel\n"
    "Content-Type: text/html; charset=us-ascii\n"
    "\n"
    "<p>See <img src=\"cid:logo\"></p>\n"
    "--rel\n"
    "Content-Type: image/gif; name=\"logo.gif\"\n"
    "Content-Transfer-Encoding: base64\n"
    "Content-ID: <logo>\n"
    "Content-Disposition: inline; filename=\"logo.gif\"\n"
    "\n"
    "R0lGODlhAQABAAAAACw=\n"
    "--rel--\n"
    "--mix\n"
    "Content-Type: application/pdf\n"
    "Content-Transfer-Encoding: base64\n"
    "Content-Disposition: attachment; filename*=UTF-8''%C3%A9t%C3%A9.pdf\n"
    "\n"
    "JVBERi0xLjQ=\n"
    "--mix\n"
    "Content-Type: application/msword; name=\"=?ISO-8859-1?Q?r=E9sum=E9.doc?=\"\n"
    "Content-Transfer-Encoding: BASE64\n"
    "\n"
    "cmVzdW1l\n"
    "--mix\n"
    "Content-Type: text/plain; name=\"notes.txt\"\n"
    "\n"
    "plain attachment\n"
    "--mix--\n";

TEST(MessageImplTest, DecodesEncodedWordsAndFormatsAddresses) {
    const MessageImpl message{std::string_view(kAlternative)};
    EXPECT_EQ(message.getFrom(), L"\"J\u00fcrgen M\u00fcller\" <juergen@example.de>");
    EXPECT_EQ(message.getTo(),
              L"\"Anna Berg\" <anna@example.org>, \"Bob Stone\" <bob@example.org>, carol@example.org");
    // In Q encoding an underscore stands for a space. The plain " und " between the two encoded
    // words is kept, while each word is decoded in its own charset.
    EXPECT_EQ(message.getSubject(), L"Gr\u00fc\u00dfe aus K\u00f6ln und mehr \u20ac");
    EXPECT_EQ(message.getSender(), L"list-owner@example.org");
    EXPECT_EQ(message.getReplyTo(), L"replies@example.org");
}

// The line break before a boundary belongs to the boundary, so bodies of multiparts end without one.
TEST(MessageImplTest, ReadsBothAlternativesInTheirCharsets) {
    const MessageImpl message{std::string_view(kAlternative)};
    // iso-8859-1 is read as windows-1252, whose 0x80 is the euro sign.
    EXPECT_EQ(message.getTextBody(), L"Sch\u00f6ne Gr\u00fc\u00dfe, 100 \u20ac.");
    // The HTML alternative is base64 on the wire and UTF-8 inside, and both layers are undone.
    EXPECT_EQ(message.getHTMLBody(), L"<p>Sch\u00f6ne Gr\u00fc\u00dfe</p>");
    // Neither alternative is an attachment, because parts of multipart/alternative count as body
    // parts.
    EXPECT_TRUE(message.getAttachmentNames().empty());
    // The base64 HTML part has no file name, and the expected list is empty.
    EXPECT_TRUE(message.getBase64PartNames().empty());
}

TEST(MessageImplTest, GeneratesTheTextBodyFromHtmlOnlyWhenAsked) {
    MessageImpl message{std::string_view(kHtmlOnly)};
    // There is no text part and generation is off by default, so the text body is empty rather
    // than derived.
    EXPECT_EQ(message.getTextBody(), L"");
    EXPECT_NE(message.getHTMLBody().find(L"Caf\u00e9 &amp; more"), std::wstring::npos);
    message.setAutoGenerateTextBody(true);
    // Generation uses the charset named in the meta tag. It decodes &amp;, turns paragraphs into
    // blank-line breaks and <br> into a line break, and leaves out title, style and script
    // content.
    EXPECT_EQ(message.getTextBody(), L"Caf\u00e9 & more\n\nSecond\nline");
    message.setAutoGenerateTextBody(false);
    // The setting is read on each call, so switching it off gives the empty text body again.
    EXPECT_EQ(message.getTextBody(), L"");

    // A message with a text part of its own keeps it.
    MessageImpl alternative{std::string_view(kAlternative)};
    alternative.setAutoGenerateTextBody(true);
    // A real text part wins over generation, even when generation is switched on.
    EXPECT_EQ(alternative.getTextBody(), L"Sch\u00f6ne Gr\u00fc\u00dfe, 100 \u20ac.");
}

TEST(MessageImplTest, ListsAttachmentsAndBase64PartsByTheirOwnRules) {
    const MessageImpl message{std::string_view(kMixed)};
    // The PDF is named by an RFC 2231 filename*, the Word file by an encoded word in
    // Content-Type's name, and notes.txt counts because it comes after the first part of the
    // multipart/mixed. logo.gif sits inside multipart/related, so it is a body part.
    EXPECT_EQ(message.getAttachmentNames(),
              names({L"\u00e9t\u00e9.pdf", L"r\u00e9sum\u00e9.doc", L"notes.txt"}));
    // Post-order over the whole tree: the inline image is listed though it is no attachment, and the
    // capitalised encoding counts (encoding names are case-insensitive in MIME).
    EXPECT_EQ(message.getBase64PartNames(),
              names({L"logo.gif", L"\u00e9t\u00e9.pdf", L"r\u00e9sum\u00e9.doc"}));
    EXPECT_EQ(message.getHTMLBody(), L"<p>See <img src=\"cid:logo\"></p>");
    // The only text in kMixed is HTML, so the text body is empty.
    EXPECT_EQ(message.getTextBody(), L"");

    const auto attachments = message.getAttachments();
    ASSERT_EQ(attachments.size(), 3u);
    EXPECT_EQ(attachments[0].first, L"\u00e9t\u00e9.pdf");
    // Attachment contents come back with their transfer encoding undone, not as the base64 text of
    // the message.
    EXPECT_EQ(text(attachments[0].second), "%PDF-1.4");
    EXPECT_EQ(text(attachments[1].second), "resume");
    EXPECT_EQ(text(attachments[2].second), "plain attachment");
}

// In each case every address field is empty and the subject and body read normally. Only getSentOn
// raises, because the date is absent, unparseable or blank.
TEST(MessageImplTest, MissingFieldsAreEmptyAndAMissingOrBrokenDateRaises) {
    const struct {
        const char* name;
        const char* raw;
    } cases[] = {
        {"no date", "Subject: only this\n\nbody\n"},
        {"broken date", "Subject: only this\nDate: sometime last week\n\nbody\n"},
        {"empty date", "Subject: only this\nDate: \n\nbody\n"},
    };
    for (const auto& c : cases) {
        const MessageImpl message{std::string_view(c.raw)};
        EXPECT_EQ(message.getTo(), L"") << c.name;
        EXPECT_EQ(message.getFrom(), L"") << c.name;
        EXPECT_EQ(message.getSender(), L"") << c.name;
        EXPECT_EQ(message.getReplyTo(), L"") << c.name;
        EXPECT_EQ(message.getSubject(), L"only this") << c.name;
        // A single-part body keeps its last line feed. Multipart bodies lose it to the boundary,
        // as noted above.
        EXPECT_EQ(message.getTextBody(), L"body\n") << c.name;
        try {
            message.getSentOn();
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const exceptions::MessageException& error) {
            // The text is kSentOnFailed followed by a line feed and kNoDate.
            EXPECT_STREQ(error.what(),
                         "Couldn't get the 'SentOn' field of the e-mail.\n"
                         "The message has no Date header that can be read as a date.");
        }
        // OleDate::formatSentOn turns the raise into "N/A" instead of passing it on.
        EXPECT_EQ(OleDate::formatSentOn(message), "N/A") << c.name;
    }
}

// Sets TZ for one scope and puts back the earlier value, or removes TZ if it had none, so later
// tests see the original zone.
class LocalTimeZone {
  public:
    explicit LocalTimeZone(const char* zone) {
        const char* previous = std::getenv("TZ");
        _had = previous != nullptr;
        // The earlier value is copied because the pointer getenv returns may not stay valid after
        // setenv.
        _previous = _had ? previous : "";
        setenv("TZ", zone, 1);
        // tzset makes the C library read TZ again. Without it, local time conversions could keep
        // using the old zone.
        tzset();
    }
    ~LocalTimeZone() {
        if (_had) {
            setenv("TZ", _previous.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    bool _had;
    std::string _previous;
};

// 13:17:22 +0200 is 11:17:22 UTC, so the UTC zone expects 11:17:22, and a zone three hours east
// expects 14:17:22.
TEST(MessageImplTest, SentOnIsTheDateInTheLocalTimeZone) {
    const std::string raw = "Date: Thu, 22 Aug 2002 13:17:22 +0200\n\nx\n";
    {
        LocalTimeZone zone("UTC0");
        EXPECT_DOUBLE_EQ(MessageImpl(raw).getSentOn(), OleDate::fromCivil({2002, 8, 22, 11, 17, 22}));
    }
    {
        // POSIX TZ offsets are written with the sign reversed, so "-3" means three hours ahead of
        // UTC.
        LocalTimeZone zone("XYZ-3");  // three hours east of UTC
        EXPECT_DOUBLE_EQ(MessageImpl(raw).getSentOn(), OleDate::fromCivil({2002, 8, 22, 14, 17, 22}));
    }
}

// Header text that cannot be parsed is not dropped. The broken From comes back verbatim, and To
// keeps the escaped quotes and the empty group "undisclosed-recipients:;" as written.
TEST(MessageImplTest, RawEightBitHeadersAndUnreadableAddressesStayReadable) {
    const std::string raw =
        "From: @@@ <<>> garbage\n"
        "To: \"A \\\"B\\\" C\" <a@b.c>, undisclosed-recipients:;\n"
        "Subject: Gr\xfc\xdf"
        "e aus K\xf6ln\n"
        "\n"
        "body\n";
    const MessageImpl message(raw);
    // The subject declares no charset anywhere, yet its 8-bit bytes still come back as the
    // expected letters rather than replacement characters or a raise.
    EXPECT_EQ(message.getSubject(), L"Gr\u00fc\u00dfe aus K\u00f6ln");
    EXPECT_EQ(message.getFrom(), L"@@@ <<>> garbage");
    EXPECT_EQ(message.getTo(), L"\"A \\\"B\\\" C\" <a@b.c>, undisclosed-recipients:;");

    // Unlabelled header text in the charset of the message's text.
    const MessageImpl russian(
        "From: \"\xf0\xd2\xc9\xd7\xc5\xd4\" <ivan@example.ru>\n"
        "Subject: \xf0\xd2\xc9\xd7\xc5\xd4\n"
        "Content-Type: text/plain; charset=koi8-r\n"
        "\n"
        "\xf0\xd2\xc9\xd7\xc5\xd4\n");
    // With no encoded words, the header text is decoded in the koi8-r charset declared for the
    // message's text part.
    EXPECT_EQ(russian.getSubject(), L"\u041f\u0440\u0438\u0432\u0435\u0442");
    EXPECT_EQ(russian.getFrom(), L"\"\u041f\u0440\u0438\u0432\u0435\u0442\" <ivan@example.ru>");
    EXPECT_EQ(russian.getTextBody(), L"\u041f\u0440\u0438\u0432\u0435\u0442\n");
}

// Bytes that do not open with a header block are still a message. It has no fields and no
// attachments, and its text body is those bytes.
TEST(MessageImplTest, BytesWithoutHeaderBlockAreTheTextBody) {
    const struct {
        const char* name;
        std::string raw;
        std::wstring body;
    } cases[] = {
        {"empty", "", L""},
        {"text without header", std::string("\x01 not a header line\nsecond line\n"),
         L"\x01 not a header line\nsecond line\n"},
        {"only an mbox line", "From someone  Thu Aug 22 13:17:22 2002\n", L""},
    };
    for (const auto& c : cases) {
        const MessageImpl message(c.raw);
        EXPECT_EQ(message.getFrom(), L"") << c.name;
        EXPECT_EQ(message.getSubject(), L"") << c.name;
        EXPECT_EQ(message.getTextBody(), c.body) << c.name;
        EXPECT_TRUE(message.getAttachmentNames().empty()) << c.name;
    }
}

TEST(MessageImplTest, ChangesReachTheWrittenMessage) {
    MessageImpl message{std::string_view(kMixed)};
    // The new subject must be readable at once from the object and also survive a write and a
    // fresh parse.
    message.setSubject(L"Gr\u00fc\u00dfe \u20ac");
    EXPECT_EQ(message.getSubject(), L"Gr\u00fc\u00dfe \u20ac");
    const std::string written = text(message.getStream());
    // The UTF-8 bytes of the euro sign must not appear raw in the written message.
    EXPECT_EQ(written.find("\xe2\x82\xac"), std::string::npos) << "the subject must be encoded for transport";
    const MessageImpl reread(written);
    EXPECT_EQ(reread.getSubject(), L"Gr\u00fc\u00dfe \u20ac");
    // Rereading the written message must list the same attachments and the same HTML body, so the
    // change touched only the subject.
    EXPECT_EQ(reread.getAttachmentNames(), message.getAttachmentNames());
    EXPECT_EQ(reread.getHTMLBody(), message.getHTMLBody());
}

TEST(MessageImplTest, EmptyingAndRemovingParts) {
    {
        MessageImpl message{std::string_view(kMixed)};
        // emptyAttachments keeps every attachment part and its name but clears the content. The
        // inline HTML body is left as it was.
        message.emptyAttachments();
        EXPECT_EQ(message.getAttachmentNames().size(), 3u);
        for (const auto& attachment : message.getAttachments()) {
            EXPECT_TRUE(attachment.second.empty());
        }
        EXPECT_EQ(message.getHTMLBody(), L"<p>See <img src=\"cid:logo\"></p>");
    }
    {
        MessageImpl message{std::string_view(kMixed)};
        // emptyBase64Parts clears the base64 PDF and Word parts but not notes.txt, which has no
        // transfer encoding. It also clears the inline logo, so its data is gone from the stream.
        message.emptyBase64Parts();
        const auto attachments = message.getAttachments();
        EXPECT_TRUE(attachments[0].second.empty());
        EXPECT_TRUE(attachments[1].second.empty());
        EXPECT_EQ(text(attachments[2].second), "plain attachment");
        EXPECT_EQ(text(message.getStream()).find("R0lGODlh"), std::string::npos);
    }
    {
        MessageImpl message{std::string_view(kMixed)};
        // removeAttachments drops the three attachment parts. The inline logo is a body part, so
        // it stays and is still listed as a base64 part.
        message.removeAttachments();
        EXPECT_TRUE(message.getAttachmentNames().empty());
        EXPECT_EQ(message.getBase64PartNames(), names({L"logo.gif"}));
        // The written message must reread with no attachments and the HTML body unchanged.
        const MessageImpl reread(text(message.getStream()));
        EXPECT_TRUE(reread.getAttachments().empty());
        EXPECT_EQ(reread.getHTMLBody(), L"<p>See <img src=\"cid:logo\"></p>");
    }
    {
        // A whole message that is a single attachment part is removed as well, and its header
        // fields remain readable afterwards.
        MessageImpl message(
            "Subject: whole\nContent-Type: application/zip\nContent-Disposition: attachment; "
            "filename=a.zip\n\nPK\n");
        EXPECT_EQ(message.getAttachmentNames(), names({L"a.zip"}));
        message.removeAttachments();
        EXPECT_TRUE(message.getAttachmentNames().empty());
        EXPECT_EQ(message.getSubject(), L"whole");
    }
}

// Nothing was changed, so the message is written back as read.
TEST(MessageImplTest, UntouchedMessageIsWrittenAsRead) {
    const MessageImpl message{std::string_view(kAlternative)};
    const std::string written = text(message.getStream());
    // The mbox line is not part of the message; everything after it is kept byte for byte.
    EXPECT_EQ(written, std::string(kAlternative).substr(std::string(kAlternative).find('\n') + 1));
}

}  // namespace
