/*
 * Checks Pop3Conversation through the calls the preload hook makes: commands go in through sent(),
 * and server bytes are fed in pieces through received(). What the client would read is rebuilt
 * from the passed prefixes followed by take(). The fake deliverer marks retrievals that contain
 * SPAM, so a held reply shows up marked and a passed one unmarked.
 */
#include "interceptor/Pop3Conversation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interceptor/Pop3Reply.h"

namespace interceptor {
namespace {

using Kind = Pop3Conversation::Kind;

// Marks every retrieval whose text holds "SPAM"; records what it was given.
class FakeDeliverer : public Pop3Conversation::Deliverer {
  public:
    // Records every call and its kind, so tests can check that only positive RETR replies reach
    // it.
    std::string deliver(std::string reply, std::size_t statusEnd, Kind kind) override {
        delivered.push_back(reply);
        kinds.push_back(kind);
        if (kind == Kind::kRetrieval && reply.find("SPAM") != std::string::npos) {
            return pop3::markAsSpam(reply, statusEnd);
        }
        return reply;
    }
    std::vector<std::string> delivered;
    std::vector<Kind> kinds;
};

// Feeds `server` in pieces of `piece` bytes as the hook does (passed bytes at once, the rest through
// take), reading with a buffer of `readSize`; returns everything the client got.
std::string clientView(Pop3Conversation& conversation, const std::string& server, std::size_t piece,
                       std::size_t readSize = 7) {
    std::string seen;
    for (std::size_t at = 0; at < server.size(); at += piece) {
        const auto chunk = std::string_view(server).substr(at, piece);
        // Passed bytes belong to the client at once and come before anything ready, since the
        // conversation keeps server order.
        const auto passed = conversation.received(chunk);
        seen.append(chunk.substr(0, passed));
        // A small buffer (seven bytes by default) makes draining take several reads, which
        // exercises take()'s offset handling.
        std::string buffer(readSize, '\0');
        while (conversation.ready() > 0) {
            // A peek shows what the next read returns.
            const auto peeked = conversation.take(buffer.data(), buffer.size(), true);
            const std::string shown = buffer.substr(0, peeked);
            const auto got = conversation.take(buffer.data(), buffer.size(), false);
            EXPECT_EQ(shown, buffer.substr(0, got));
            seen.append(buffer, 0, got);
        }
    }
    return seen;
}

// Holds the dot-stuffed lines ..dotted and ". x", which must not be taken for the terminator.
const std::string kGood = "+OK 30 octets\r\nSubject: hi\r\n\r\n..dotted\r\n. x\r\n.\r\n";
const std::string kSpam = "+OK\r\nSubject: SPAM\r\n\r\nbuy\r\n.\r\n";
// What markAsSpam makes of kSpam, as the expected client bytes assert.
const std::string kMarked = "+OK\r\nX-Yarrow-Classification: spam\r\nSubject: SPAM\r\n\r\nbuy\r\n.\r\n";

TEST(Pop3ConversationTest, HoldsRetrievalsWholeAndPassesEverythingElse) {
    struct Case {
        const char* name;
        std::vector<std::string> commands;  // sent before any reply (pipelined) when more than one
        std::string server;
        std::string expectedClient;
        std::vector<std::string> expectedDelivered;
    };
    const std::string greeting = "+OK ready\r\n";
    const std::string list = "+OK 2 messages\r\n1 30\r\n2 40\r\n.\r\n";
    // The client view differs from the server bytes only where a retrieval held SPAM;
    // expectedDelivered shows that -ERR, LIST, CAPA and TOP replies bypass the deliverer, while an
    // empty message is still delivered.
    const Case cases[] = {
        {"one good, one spam, one at a time",
         {"RETR 1\r\n", "RETR 2\r\n", "QUIT\r\n"},
         greeting + kGood + kSpam + "+OK bye\r\n",
         greeting + kGood + kMarked + "+OK bye\r\n",
         {kGood, kSpam}},
        {"LIST and CAPA pass, a refused RETR is one line",
         {"CAPA\r\n", "LIST\r\n", "RETR 9\r\n", "RETR 2\r\n"},
         greeting + "+OK\r\nTOP\r\n.\r\n" + list + "-ERR no such message\r\n" + kSpam,
         greeting + "+OK\r\nTOP\r\n.\r\n" + list + "-ERR no such message\r\n" + kMarked,
         {kSpam}},
        {"a refused LIST is one line; LIST with an argument too",
         {"LIST\r\n", "LIST 1\r\n", "RETR 1\r\n"},
         greeting + "-ERR not yet\r\n+OK 1 30\r\n" + kGood,
         greeting + "-ERR not yet\r\n+OK 1 30\r\n" + kGood,
         {kGood}},
        {"bare line feeds",
         {"RETR 1\n", "NOOP\n"},
         greeting + "+OK\nSubject: SPAM\n.\n+OK\n",
         greeting + "+OK\nX-Yarrow-Classification: spam\nSubject: SPAM\n.\n+OK\n",
         {"+OK\nSubject: SPAM\n.\n"}},
        {"an empty message",
         {"RETR 1\r\n"},
         greeting + "+OK\r\n.\r\n",
         greeting + "+OK\r\n.\r\n",
         {"+OK\r\n.\r\n"}},
        {"TOP passes unheld and undelivered",
         {"TOP 1 0\r\n", "RETR 1\r\n"},
         greeting + "+OK\r\nSubject: SPAM\r\n\r\n.\r\n" + kSpam,
         greeting + "+OK\r\nSubject: SPAM\r\n\r\n.\r\n" + kMarked,
         {kSpam}},
    };
    for (const auto& c : cases) {
        // A piece size of 1 splits the bytes at every position, 3 and 11 split them at uneven
        // ones, and the full size feeds everything at once.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{11}, c.server.size()}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            FakeDeliverer deliverer;
            // 1 << 20 is far above every reply here, so nothing passes unheld because of its size.
            Pop3Conversation conversation(deliverer, 1 << 20, true);
            for (const auto& command : c.commands) {
                conversation.sent(command);
            }
            EXPECT_EQ(clientView(conversation, c.server, piece), c.expectedClient);
            EXPECT_EQ(deliverer.delivered, c.expectedDelivered);
            // Every reply has been matched to its command, and nothing is left held.
            EXPECT_EQ(conversation.pendingReplies(), 0U);
            EXPECT_FALSE(conversation.holding());
        }
    }
}

TEST(Pop3ConversationTest, CommandsMayArriveInPiecesAndTogether) {
    FakeDeliverer deliverer;
    Pop3Conversation conversation(deliverer, 1 << 20, false);
    conversation.sent("RE");
    // The line with retr 2 is not complete until the next call, so only one entry is pending.
    conversation.sent("TR 1\r\nretr 2\r");
    EXPECT_EQ(conversation.pendingReplies(), 1U);
    conversation.sent("\n");
    EXPECT_EQ(conversation.pendingReplies(), 2U);
    // The front entry is a retrieval not yet begun, so the very first server byte will be held.
    EXPECT_TRUE(conversation.holding());
    EXPECT_EQ(clientView(conversation, kGood + kSpam, 5), kGood + kMarked);
    EXPECT_EQ(deliverer.kinds, (std::vector<Kind>{Kind::kRetrieval, Kind::kRetrieval}));
}

TEST(Pop3ConversationTest, AcceptedStlsEndsThePlainConversation) {
    FakeDeliverer deliverer;
    Pop3Conversation refused(deliverer, 1 << 20, true);
    refused.sent("STLS\r\n");
    // A refusal is one line, and the plain conversation goes on.
    clientView(refused, "+OK hi\r\n-ERR no\r\n", 4);
    EXPECT_FALSE(refused.tlsStarted());

    Pop3Conversation accepted(deliverer, 1 << 20, true);
    accepted.sent("STLS\r\n");
    // 23 is every byte: the greeting (8) and the acceptance (15) both pass, because neither is a
    // retrieval.
    EXPECT_EQ(accepted.received("+OK hi\r\n+OK begin TLS\r\n"), 23U);
    EXPECT_TRUE(accepted.tlsStarted());
}

TEST(Pop3ConversationTest, ARetrievalOverTheLimitPassesUnheldAndTheNextIsHeldAgain) {
    FakeDeliverer deliverer;
    // With a 64-byte limit, the first reply of over 200 bytes is given up mid-way and passes
    // unmarked although it holds SPAM; the second is held and marked.
    Pop3Conversation conversation(deliverer, 64, false);
    conversation.sent("RETR 1\r\nRETR 2\r\n");
    const std::string large = "+OK\r\nSubject: SPAM\r\n\r\n" + std::string(200, 'y') + "\r\n.\r\n";
    EXPECT_EQ(clientView(conversation, large + kSpam, 16), large + kMarked);
    EXPECT_EQ(deliverer.delivered, std::vector<std::string>{kSpam});
}

TEST(Pop3ConversationTest, AServerThatEndsMidMessageLeavesTheClientWhatCame) {
    FakeDeliverer deliverer;
    Pop3Conversation conversation(deliverer, 1 << 20, false);
    conversation.sent("RETR 1\r\n");
    const std::string part = "+OK\r\nSubject: SPAM\r\n\r\nhalf";
    // While gathering, nothing reaches the client.
    EXPECT_EQ(clientView(conversation, part, 4), "");
    EXPECT_TRUE(conversation.gathering());
    conversation.endOfStream();
    std::string rest(64, '\0');
    // After endOfStream the partial reply is ready as it came, without delivery.
    rest.resize(conversation.take(rest.data(), rest.size(), false));
    EXPECT_EQ(rest, part);
    EXPECT_TRUE(deliverer.delivered.empty());
}

}  // namespace
}  // namespace interceptor
