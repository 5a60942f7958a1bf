// Reading a message header block first must never change what the reader gives: every case is read
// both ways, header fields first, then the body, then a change, and the results are compared whole.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message/CharsetText.h"
#include "platform/message/HeaderBlock.h"
#include "platform/message/MessageImpl.h"
#include "platform/message/OleDate.h"
#include "support/exceptions/Exceptions.h"

namespace {

using windows::com::message::CharsetText;
using windows::com::message::HeaderBlock;
using windows::com::message::MessageImpl;
using windows::com::message::OleDate;

// HeaderBlock::size counts the bytes up to and including the first empty line, or all of them when
// there is none. A line is empty only when its line feed comes right after the previous line feed
// (or at the start), with at most one CR between. For "A: b\n\nbody\n\nmore" that is the 5 bytes
// of "A: b\n" plus the lone line feed: 6.
TEST(HeaderBlockTest, EndsAfterTheFirstEmptyLine) {
    const struct {
        std::string message;
        std::size_t size;
    } cases[] = {
        {"", 0},
        {"\nFrom: a@b.c\n\nbody", 1},
        {"\r\nFrom: a@b.c\n", 2},
        {"A: b\n\nbody\n\nmore", 6},
        {"A: b\r\n\r\nbody", 8},
        {"A: b\n \nC: d\n\nbody", 13},   // a line of blanks is not empty
        {"A: b\r\r\nC: d\n\nbody", 13},  // nor is a lone CR before the line feed
        {"A: b\nC: d", 9},               // no empty line: all of it
        {"A: b\n\r", 6},                 // a CR without its line feed ends nothing
        {std::string("A: b\n\0\n\n", 8), 8},
    };
    // Streaming the input into the failure message shows which case failed, since the cases have
    // no names.
    for (const auto& c : cases) {
        EXPECT_EQ(HeaderBlock::size(c.message), c.size) << c.message;
    }
}

// select keeps only the fields in kNames, with their continuation lines and the closing empty
// line. A name must match whole, in any case, so "Fromage" is dropped and "subject" is kept. Any
// line that is neither a well-formed field nor a continuation of one makes the result
// std::nullopt.
TEST(HeaderBlockTest, SelectsNamedFieldsOnlyFromAPlainBlock) {
    constexpr std::string_view kNames[] = {"From", "Subject"};
    const struct {
        const char* name;
        std::string block;
        std::optional<std::string> selected;
    } cases[] = {
        {"fields with continuation lines, any case",
         "Received: a\n\tb\nFrom: x\n y\nX-Other: z\nsubject: s\nFromage: no\n\n",
         "From: x\n y\nsubject: s\n\n"},
        {"CR LF lines", "X: 1\r\nSubject:s\r\n  t\r\n\r\n", "Subject:s\r\n  t\r\n\r\n"},
        {"none named", "X: 1\n\n", "\n"},
        {"a line without colon", "From: x\nnot a field\n\n", std::nullopt},
        {"a blank before the colon", "Subject : s\n\n", std::nullopt},
        {"a control character in the name", "X\x01Y: 1\n\n", std::nullopt},
        {"nothing before the colon", ": s\n\n", std::nullopt},
        {"a continuation first", " From: x\n\n", std::nullopt},
        {"a NUL byte", std::string("X: \0\nFrom: x\n\n", 14), std::nullopt},
        {"an mbox line in the middle", "X: 1\nFrom a@b.c  Thu Aug 22 13:17:22 2002\nFrom: x\n\n",
         std::nullopt},
    };
    // A block with no named field still gives its closing empty line, "\n", not std::nullopt, so
    // an empty selection and an unusable block stay distinguishable.
    for (const auto& c : cases) {
        EXPECT_EQ(HeaderBlock::select(c.block, kNames), c.selected) << c.name;
    }
}

// What every operation gives, in the order a list and then the e-mail window ask; a failure gives its
// text.
std::vector<std::string> readAll(MessageImpl& message) {
    std::vector<std::string> results;
    // Results are turned into narrow text, and a MessageException into its text, so two runs
    // compare as plain string vectors and a raise must happen the same way in both.
    const auto note = [&](auto operation) {
        try {
            results.push_back(CharsetText::fromWide(operation()));
        } catch (const exceptions::MessageException& error) {
            results.push_back(std::string("raised: ") + error.what());
        }
    };
    // Header fields come first, as a list asks for them, so a headers-first object answers them
    // before anything forces the rest of its parse.
    note([&] { return message.getFrom(); });
    note([&] { return message.getTo(); });
    note([&] { return message.getSubject(); });
    note([&] { return message.getSender(); });
    note([&] { return message.getReplyTo(); });
    // The sent date goes through OleDate::format so it is compared as text. A missing or
    // unreadable Date raises, and that text is recorded instead.
    note([&] { return CharsetText::toWide(OleDate::format(message.getSentOn())); });
    note([&] { return message.getTextBody(); });
    note([&] { return message.getHTMLBody(); });
    note([&] {
        std::wstring names;
        for (const std::wstring& name : message.getAttachmentNames()) {
            names += name + L";";
        }
        return names;
    });
    // This comes last because it changes the message. setSubject also completes a headers-first
    // parse, and the written stream shows whether both objects hold the same tree afterwards.
    note([&] {
        message.setSubject(L"Neu \u00e9");
        const io::filesystem::Bytes stream = message.getStream();
        return CharsetText::toWide(std::string(stream.begin(), stream.end()));
    });
    return results;
}

// Each case targets a point where reading the header block alone could differ from the parser:
// 8-bit header text decoded in the charset of a text part, odd first lines, missing empty lines,
// repeated or folded fields, charset spellings, and parts that are attachments or attached
// messages.
TEST(MessageImplHeadersFirstTest, GivesWhatTheWholeParseGives) {
    const struct {
        const char* name;
        std::string raw;
        const wchar_t* subject;  // null: whatever the whole parse gives
    } cases[] = {
        {"multipart, 8-bit header text in the charset of its first text part",
         "From: \"\xf0\xd2\xc9\xd7\xc5\xd4\" <ivan@example.ru>\n"
         "To: anna@example.org\n"
         "Subject: \xf0\xd2\xc9\xd7\xc5\xd4\n"
         "Date: Thu, 22 Aug 2002 13:17:22 +0200\n"
         "Content-Type: multipart/mixed; boundary=\"b\"\n"
         "\n"
         "--b\n"
         "Content-Type: text/plain; charset=koi8-r\n"
         "\n"
         "\xf0\xd2\xc9\xd7\xc5\xd4\n"
         "--b\n"
         "Content-Type: application/octet-stream; name=\"a.bin\"\n"
         "Content-Transfer-Encoding: base64\n"
         "\n"
         "AAEC\n"
         "--b--\n",
         L"\u041f\u0440\u0438\u0432\u0435\u0442"},
        {"multipart, encoded word in a charset nobody knows",
         "Subject: =?x-unknown?q?=F0=D2=C9=D7=C5=D4?=\n"
         "Content-Type: multipart/alternative; boundary=\"b\"\n"
         "\n"
         "--b\n"
         "Content-Type: text/plain; charset=koi8-r\n"
         "\n"
         "x\n"
         "--b--\n",
         nullptr},
        {"multipart, ASCII header fields",
         "From: Bob Stone <bob@example.org>\r\n"
         "Subject: Plain\r\n"
         "Content-Type: multipart/mixed; boundary=\"b\"\r\n"
         "\r\n"
         "--b\r\n"
         "Content-Type: text/plain; charset=koi8-r\r\n"
         "\r\n"
         "\xf0\xd2\r\n"
         "--b--\r\n",
         L"Plain"},
        {"single part, 8-bit header text",
         "From: \"\xf0\xd2\xc9\" <ivan@example.ru>\n"
         "Subject: \xf0\xd2\xc9\xd7\xc5\xd4\n"
         "Content-Type: text/plain; charset=koi8-r\n"
         "\n"
         "\xf0\xd2\xc9\xd7\xc5\xd4\n",
         L"\u041f\u0440\u0438\u0432\u0435\u0442"},
        {"mbox line, folded subject, broken date",
         "From fred@example.org  Thu Aug 22 13:17:22 2002\n"
         "Subject: one\n two\n"
         "Date: Thu, 42 Foo 0102 99:99:99\n"
         "\n"
         "body\n",
         L"one two"},
        {"empty first line", "\nFrom: a@b.c\nSubject: x\n\nbody\n", L""},
        {"no empty line", "From: a@b.c\nSubject: x\n", L"x"},
        {"nothing after the empty line", "From: a@b.c\nSubject: x\n\n", L"x"},
        {"a line that is no header field", "From: a@b.c\nnot a header\nSubject: x\n\nbody\n", L"x"},
        {"a line of blanks", "From: a@b.c\n \nSubject: x\n\nbody\n", L"x"},
        {"text without header", "\x01 not a header line\n\nSubject: x\n", L""},
        {"two dates, the second unreadable",
         "Date: Thu, 22 Aug 2002 13:17:22 +0200\nDate: someday\nSubject: x\n\nbody\n", L"x"},
        {"folded fields over CR LF lines",
         "Date: Thu, 22 Aug 2002\r\n 13:17:22 +0200\r\nTo: a@b.c,\r\n\t\"D \xe9\" <d@e.f>\r\nTo: g@h.i\r\n"
         "Subject: one\r\n two\r\n\r\nbody\r\n",
         L"one two"},
        {"charset in capitals", "Subject: \xf0\xd2\xc9\nContent-Type: TEXT/PLAIN; CHARSET=KOI8-R\n\nx\n",
         L"\u041f\u0440\u0438"},
        {"charset as an RFC 2231 parameter",
         "Subject: \xf0\xd2\xc9\nContent-Type: text/plain; charset*=koi8-r''\n\nx\n", nullptr},
        {"a content type that is no type", "Subject: \xf0\xd2\xc9\nContent-Type: garbage\n\nx\n", nullptr},
        {"a text attachment as the whole body",
         "Subject: \xf0\xd2\xc9\nContent-Type: text/plain; charset=koi8-r\n"
         "Content-Disposition: attachment; filename=a.txt\n\nx\n",
         nullptr},
        {"attached message as the whole body",
         "Subject: outer\nContent-Type: message/rfc822\n\nSubject: inner\n\nbody\n", L"outer"},
    };
    for (const auto& c : cases) {
        MessageImpl whole(c.raw);
        MessageImpl headersFirst(c.raw, MessageImpl::Parsing::kHeadersFirst);
        // A null subject skips the direct check, and only the whole-versus-headers-first
        // comparison applies.
        if (c.subject != nullptr) {
            // A fresh object is used so getSubject is its very first call and is answered from the
            // header block alone. In readAll, getFrom runs first.
            EXPECT_EQ(MessageImpl(c.raw, MessageImpl::Parsing::kHeadersFirst).getSubject(), c.subject)
                << c.name;
        }
        // Comparing the whole vectors also checks that failures raise in the same operations with
        // the same text.
        EXPECT_EQ(readAll(headersFirst), readAll(whole)) << c.name;
    }
}

}  // namespace
