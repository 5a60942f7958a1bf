// Real mail is messy: every message of the public SpamAssassin corpus goes through every operation of
// the reader. Only MessageException may escape, and nothing may crash (the sanitizer build runs this
// too).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/message/CharsetText.h"
#include "platform/message/MessageImpl.h"
#include "platform/message/OleDate.h"
#include "support/Corpus.h"
#include "support/exceptions/Exceptions.h"

namespace {

using windows::com::message::CharsetText;
using windows::com::message::MessageImpl;
using windows::com::message::OleDate;

// Totals across all messages of one group. The with* counts show how often a field actually held
// something, not merely that reading it did not fail.
struct Tally {
    int messages = 0;
    // Counts thrown MessageExceptions, not messages: one message can add several, one for each
    // failing operation.
    int messageExceptions = 0;
    int withSubject = 0;
    int withFrom = 0;
    int withDate = 0;
    int withBody = 0;
};

// Runs one operation; a MessageException is counted, anything else fails the test with the file's name.
template <typename Operation>
void attempt(const std::string& path, const char* operation, Tally& tally, Operation run) {
    try {
        run();
    } catch (const exceptions::MessageException&) {
        ++tally.messageExceptions;
    } catch (const std::exception& error) {
        // Other exceptions fail the test but do not stop it, so every offending file gets
        // reported.
        ADD_FAILURE() << path << ": " << operation << " raised " << error.what();
    } catch (const exceptions::Exception& error) {
        ADD_FAILURE() << path << ": " << operation << " raised " << error.what();
    }
}

bool isValidUtf8(const std::string& text) {
    // Text counts as valid UTF-8 when converting it from UTF-8 to UTF-8 leaves it unchanged.
    return CharsetText::toUtf8(text, "utf-8") == text;
}

void readEverything(const std::string& path, Tally& tally) {
    const std::string raw = testsupport::Corpus::read(path);
    ++tally.messages;
    // The later slots are nested inside the construction slot. A message that cannot be built
    // counts one exception and skips the rest.
    attempt(path, "construction", tally, [&] {
        MessageImpl message(raw);
        attempt(path, "fields", tally, [&] {
            const std::wstring subject = message.getSubject();
            const std::wstring from = message.getFrom();
            tally.withSubject += subject.empty() ? 0 : 1;
            tally.withFrom += from.empty() ? 0 : 1;
            for (const std::wstring& field :
                 {subject, from, message.getTo(), message.getSender(), message.getReplyTo()}) {
                EXPECT_TRUE(isValidUtf8(CharsetText::fromWide(field))) << path;
            }
        });
        attempt(path, "getSentOn", tally, [&] {
            // withDate grows only when getSentOn returns; a missing or unreadable Date throws
            // before the increment.
            const std::string date = OleDate::format(message.getSentOn());
            EXPECT_FALSE(date.empty()) << path;
            ++tally.withDate;
        });
        attempt(path, "bodies", tally, [&] {
            message.getHTMLBody();
            // getHTMLBody runs first, with the automatic text body off. Switching it on afterwards
            // lets a message with only an HTML body count as having a body.
            message.setAutoGenerateTextBody(true);
            tally.withBody += message.getTextBody().empty() ? 0 : 1;
        });
        attempt(path, "names", tally, [&] {
            message.getAttachmentNames();
            message.getBase64PartNames();
            message.getAttachments();
        });
        // The bytes written back must parse again.
        attempt(path, "stream", tally, [&] { MessageImpl reread(message.getStream()); });
        attempt(path, "changes", tally, [&] {
            // The changes come last because they alter the message. Appending a non-ASCII
            // character puts such a character into the written subject.
            message.setSubject(message.getSubject() + L" \u00e9");
            message.emptyBase64Parts();
            message.emptyAttachments();
            message.removeAttachments();
            // After removeAttachments no attachment name may remain, and the changed message must
            // still parse.
            EXPECT_TRUE(message.getAttachmentNames().empty()) << path;
            MessageImpl reread(message.getStream());
        });
    });
}

// The Training Arena's fields, and the other header fields, as texts; a failure gives its text.
std::vector<std::string> headerFields(const MessageImpl& message) {
    std::vector<std::string> fields;
    // A read failure is recorded as its text instead of ending the comparison, so two parses are
    // equal only if they also fail the same way.
    const auto note = [&](auto read) {
        try {
            fields.push_back(read());
        } catch (const exceptions::MessageException& error) {
            fields.push_back(std::string("raised: ") + error.what());
        }
    };
    note([&] { return CharsetText::fromWide(message.getFrom()); });
    note([&] { return CharsetText::fromWide(message.getTo()); });
    note([&] { return CharsetText::fromWide(message.getSubject()); });
    note([&] { return OleDate::format(message.getSentOn()); });
    note([&] { return CharsetText::fromWide(message.getSender()); });
    note([&] { return CharsetText::fromWide(message.getReplyTo()); });
    return fields;
}

class MessageCorpusTest : public testing::TestWithParam<const char*> {};

// Reading only the header block first must give exactly the fields and failures of a whole parse.
// ASSERT stops at the first file that differs.
TEST_P(MessageCorpusTest, HeadersFirstGivesTheFieldsOfTheWholeParse) {
    int messages = 0;
    for (const std::string& path : testsupport::Corpus::messages(GetParam())) {
        const std::string raw = testsupport::Corpus::read(path);
        const std::vector<std::string> whole = headerFields(MessageImpl(raw));
        ASSERT_EQ(headerFields(MessageImpl(raw, MessageImpl::Parsing::kHeadersFirst)), whole) << path;
        ++messages;
    }
    EXPECT_GT(messages, 0);
}

TEST_P(MessageCorpusTest, EveryMessageReadsThroughEverySlot) {
    Tally tally;
    for (const std::string& path : testsupport::Corpus::messages(GetParam())) {
        readEverything(path, tally);
    }
    ASSERT_GT(tally.messages, 0);
    // The reader must actually read: nearly every message of the corpus has these fields.
    EXPECT_GT(tally.withSubject, tally.messages * 9 / 10);
    EXPECT_GT(tally.withFrom, tally.messages * 95 / 100);
    EXPECT_GT(tally.withDate, tally.messages * 9 / 10);
    EXPECT_GT(tally.withBody, tally.messages * 9 / 10);
    RecordProperty("messageExceptions", tally.messageExceptions);
    std::printf("%s: %d messages, %d without date or other MessageException\n", GetParam(), tally.messages,
                tally.messageExceptions);
}

// The name generator drops '-', since gtest parameter names may hold only letters, digits and
// underscores; "easy-ham-1" runs as "easyham1".
INSTANTIATE_TEST_SUITE_P(Groups, MessageCorpusTest,
                         testing::Values("easy-ham-1", "easy-ham-2", "hard-ham-1", "spam-1", "spam-2"),
                         [](const testing::TestParamInfo<const char*>& group) {
                             std::string name = group.param;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

}  // namespace
