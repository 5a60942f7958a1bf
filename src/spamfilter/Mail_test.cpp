/*
 * Tests Mail on its three jobs: unwrapping a POP3 retrieval reply (status line, dot-stuffing,
 * terminator), splitting the plain bytes into words at spaces only, and folding the bytes into a
 * 20-byte digest whose uppercase hex is the file name. Every token check goes through tokensOf,
 * which checks the verdict's word list against the distribution built from the same message. Most
 * cases come in two forms: a POP3 reply against its plain content, or bytes copied from a pointer
 * against bytes handed over as a Bytes value. Either form must give the same name, digest and
 * words.
 */
#include "spamfilter/Mail.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace brindle::yarrowspam {
namespace {

using Tokens = std::map<std::string, std::uint32_t>;

// Copies the bytes into a string so EXPECT_EQ can compare them with literals and print readable
// failures.
std::string text(const io::filesystem::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// false selects the plain (stored) form, so nothing is unwrapped and the bytes are copied from the
// pointer.
Mail plainMail(const std::string& message, std::uint32_t maxWordLength = Mail::kMaxWordLength) {
    return Mail(false, message.data(), static_cast<std::uint32_t>(message.size()), maxWordLength);
}

// The words as the verdict takes them (distinct, in the lanes' order, each with its key), checked
// against the same words as a distribution (what the store and training build).
Tokens tokensOf(const Mail& mail) {
    Tokens tokens;
    const classifier::KeyedToken* previous = nullptr;
    for (const classifier::KeyedToken& keyed : mail.getTokens()) {
        // Each key is rebuilt from the token alone, so a prefix or hash that differs from
        // KeyedToken::of shows up as a failure for that word.
        const classifier::KeyedToken expected = classifier::KeyedToken::of(keyed.token, keyed.count);
        EXPECT_EQ(keyed.prefix, expected.prefix) << keyed.token;
        EXPECT_EQ(keyed.hash, expected.hash) << keyed.token;
        EXPECT_GT(keyed.count, 0u) << keyed.token;
        if (previous != nullptr) {
            // The strict order (shorter first, then byte order among equal lengths) also proves
            // the words are distinct, since an equal pair would fail it.
            EXPECT_TRUE(previous->token.size() < keyed.token.size() ||
                        (previous->token.size() == keyed.token.size() && previous->token < keyed.token))
                << previous->token << " before " << keyed.token;
        }
        previous = &keyed;
        tokens[std::string(keyed.token)] += keyed.count;
    }
    Tokens distributed;
    for (const auto& [token, count] : mail.getDistribution()) {
        // Entries with a zero count are ignored, so only words actually counted are compared.
        if (count > 0) {
            distributed[token] += count;
        }
    }
    EXPECT_EQ(distributed, tokens);
    return tokens;
}

TEST(MailPop3Test, StatusLineTerminatorAndDotStuffingAreRemoved) {
    // The status line goes, "..dotted" loses one dot to give ".dotted", "...two" gives "..two",
    // and the final ".\r\n" is dropped as the terminator.
    const std::string reply = "+OK 42 octets\r\nSubject: hi\r\n\r\n..dotted\r\n...two\r\n.\r\n";
    const Mail mail(true, reply.data(), static_cast<std::uint32_t>(reply.size()), Mail::kMaxWordLength);
    EXPECT_EQ(text(mail.getBytes()), "Subject: hi\r\n\r\n.dotted\r\n..two\r\n");
}

TEST(MailPop3Test, ContentOfReplies) {
    // The two status lines differ by one byte so that they fall on either side of the longest
    // status line that is still removed.
    const std::string statusOf510 = "+OK" + std::string(507, 'a') + "\r\n";  // CR LF ends at byte 511
    const std::string statusOf511 = "+OK" + std::string(508, 'a') + "\r\n";  // LF is byte 512
    const struct {
        const char* what;
        std::string reply;
        std::string content;
    } cases[] = {
        {"no status line: the first byte starts no line", ".first\r\n..x\r\n.\r\n", ".first\r\n.x\r\n"},
        {"the status keyword is case-sensitive", "+ok\r\nX", "+ok\r\nX"},
        {"a status line without CR LF stays", "+OK", "+OK"},
        {"status line ending at byte 511 is removed", statusOf510 + ".x", "x"},
        {"status line longer than 510 bytes stays", statusOf511 + "x", statusOf511 + "x"},
        {"empty message: terminator overlaps the status line", "+OK\r\n.\r\n", ""},
        {"status line alone", "+OK\r\n", ""},
        {"a message of one empty line", "+OK\r\n\r\n.\r\n", "\r\n"},
        {"a line start after CR LF also without status line", "\r\n.", "\r\n"},
        {"the terminator alone", "\r\n.\r\n", "\r\n"},
        {"a bare LF starts no line", "+OK\r\nA\n.B", "A\n.B"},
        {"a bare CR starts no line", "+OK\r\nA\r.B", "A\r.B"},
        {"a line of one dot inside the message", "+OK\r\nA\r\n.\r\nB\r\n.\r\n", "A\r\n\r\nB\r\n"},
        {"binary bytes pass", std::string("+OK\r\n\0\xff\r\n.\x01", 11), std::string("\0\xff\r\n\x01", 5)},
    };
    for (const auto& c : cases) {
        // Calls the static unwrapping step directly, without building a Mail, so only the content
        // is checked.
        EXPECT_EQ(text(Mail::fromPop3(c.reply.data(), c.reply.size())), c.content) << c.what;
    }
}

TEST(MailPop3Test, StoredFormKeepsTheNameItArrivedWith) {
    const std::string reply = "+OK\r\nFrom: a@example.org\r\n\r\n..hello there\r\n.\r\n";
    const Mail arrived(true, reply.data(), static_cast<std::uint32_t>(reply.size()), Mail::kMaxWordLength);
    const Mail stored(false, arrived.getBytes(), Mail::kMaxWordLength);
    // The name comes from the unwrapped content, so storing the received bytes and reading them
    // back as a plain message keeps the same name.
    EXPECT_EQ(stored.getFileName(), arrived.getFileName());
    EXPECT_EQ(stored.getDigest(), arrived.getDigest());
    EXPECT_EQ(tokensOf(stored), tokensOf(arrived));
}

TEST(MailTokensTest, OnlyTheSpaceSeparatesWords) {
    const struct {
        std::string message;
        Tokens tokens;
    } cases[] = {
        {"a  b", {{"a", 1}, {"", 1}, {"b", 1}}},
        {"a b ", {{"a", 1}, {"b", 1}}},
        {" a", {{"", 1}, {"a", 1}}},
        {"x x x", {{"x", 3}}},
        {"line\r\nnext\tword end", {{"line\r\nnext\tword", 1}, {"end", 1}}},
        {std::string("\0\xff \xff\0", 5), {{std::string("\0\xff", 2), 1}, {std::string("\xff\0", 2), 1}}},
    };
    for (const auto& c : cases) {
        // Two spaces in a row give an empty word, and so does a leading space. A trailing space
        // gives none, and tabs and CR LF stay inside a word.
        EXPECT_EQ(tokensOf(plainMail(c.message)), c.tokens) << c.message;
    }
}

// Spaces are found several bytes at a time: a space at every offset from a block boundary, runs of
// spaces across one, and the bytes that differ from a space in a single bit (0xA0, 0x21, 0x00, 0x60)
// around them, against a byte-by-byte split.
TEST(MailTokensTest, EverySpaceIsFoundWhereverItFalls) {
    // 'a' and 0xFF are ordinary bytes. The other four differ from a space in one bit and must not
    // be mistaken for one.
    const char kNeighbours[] = {'a', '\xa0', '\x21', '\0', '\x60', '\xff'};
    for (std::size_t length = 0; length <= 40; ++length) {
        for (std::size_t every = 1; every <= 9; ++every) {
            std::string message;
            for (std::size_t i = 0; i < length; ++i) {
                // (i*i + length) % every scatters spaces at uneven offsets. every == 1 makes the
                // whole message spaces, so it is all empty words.
                message +=
                    (i * i + length) % every == 0 ? ' ' : kNeighbours[(i + every) % std::size(kNeighbours)];
            }
            Tokens expected;
            const auto word = [&](std::size_t start, std::size_t end) {
                // The reference split: each space ends a word, even an empty one, and the word is
                // cut to kMaxTokenSize. Messages stay at or under 40 bytes, so no word is long
                // enough to be dropped.
                expected[message.substr(start, std::min<std::size_t>(end - start, Mail::kMaxTokenSize))] += 1;
            };
            std::size_t start = 0;
            for (std::size_t i = 0; i < message.size(); ++i) {
                if (message[i] == ' ') {
                    word(start, i);
                    start = i + 1;
                }
            }
            // A last word is counted only when bytes follow the final space, as in the "a b "
            // case.
            if (start < message.size()) {
                word(start, message.size());
            }
            EXPECT_EQ(tokensOf(plainMail(message)), expected) << "length " << length << ", every " << every;
        }
    }
}

TEST(MailTokensTest, LongWordsAreCutOrSkipped) {
    const std::string w30(30, 'a');
    const struct {
        std::size_t length;
        Tokens tokens;
    } cases[] = {
        {30, {{w30, 1}}},
        {31, {{w30, 1}}},
        {200, {{w30, 1}}},
        {201, {}},
    };
    // Per the cases, 31 and 200 bytes are both cut to the 30-byte word, and 201 bytes yields no
    // word at all.
    for (const auto& c : cases) {
        const std::string word(c.length, 'a');
        EXPECT_EQ(tokensOf(plainMail(word)), c.tokens) << c.length;
        // The same inside a message: a skipped word takes nothing from its neighbours.
        Tokens around = c.tokens;
        // Both "x" neighbours still count, so a dropped long word does not merge with or swallow
        // the words around it.
        around["x"] += 2;
        EXPECT_EQ(tokensOf(plainMail("x " + word + " x")), around) << c.length;
    }
}

TEST(MailTokensTest, LongWordsWithACommonStartCountAsOne) {
    const std::string start(30, 'q');
    // Both words are 33 bytes long and share their first 30, so cutting turns them into one word
    // counted twice.
    const Mail mail = plainMail(start + "one " + start + "two");
    EXPECT_EQ(tokensOf(mail), (Tokens{{start, 2}}));
    EXPECT_EQ(mail.getDistribution().getTotalCount(), 2u);
    EXPECT_EQ(mail.getDistribution().getDistinctCount(), 1u);
}

TEST(MailTokensTest, ManyWordsAreCountedLikeSingleAdditions) {
    std::string message;
    classifier::TokenDistributionImpl expected(Mail::kMaxTokenSize);
    // i % 700 and i % 40 repeat together every 1400 words, so the 3000 words include repeats.
    // Stems up to "w699" plus up to 39 'z' bytes run past 30, so cutting merges still more.
    for (int i = 0; i < 3000; ++i) {
        const std::string word =
            "w" + std::to_string(i % 700) + std::string(static_cast<std::size_t>(i % 40), 'z');
        message += word + " ";
        expected.add(word.substr(0, 30), 1);
    }
    const Mail mail = plainMail(message);
    EXPECT_EQ(mail.getDistribution().getTotalCount(), expected.getTotalCount());
    EXPECT_EQ(mail.getDistribution().getDistinctCount(), expected.getDistinctCount());
    Tokens expectedTokens;
    for (const auto& [token, count] : expected) {
        expectedTokens[token] = count;
    }
    EXPECT_EQ(tokensOf(mail), expectedTokens);
}

TEST(MailDigestTest, BytesAreFoldedIntoTwentyPositions) {
    std::string ascending;
    for (char c = 1; c <= 20; ++c) {
        ascending += c;
    }
    const Mail mail = plainMail(ascending);
    // Bytes 1 to 20 each land in their own position, so the digest is the input itself.
    EXPECT_EQ(mail.getDigest(), ascending);
    EXPECT_EQ(mail.getFileName(), "0102030405060708090A0B0C0D0E0F1011121314");

    const std::string half = "any twenty bytes!!!\xfe";
    // half is 20 bytes long, so each byte is XORed with itself and the digest is all zero. The
    // name is still 40 '0's, because the input is not empty.
    const Mail folded = plainMail(half + half);
    EXPECT_EQ(folded.getDigest(), std::string(20, '\0'));
    EXPECT_EQ(folded.getFileName(), std::string(40, '0'));

    // A single byte fills position 0 only, giving "AB" followed by 19 zero pairs.
    EXPECT_EQ(plainMail("\xab").getFileName(), "AB" + std::string(38, '0'));
}

// The fold goes a block of twenty bytes at a time; the tail and every block boundary must land where
// byte i mod 20 says. A file's bytes handed over whole give the same Mail as a copy of them.
TEST(MailDigestTest, EveryLengthFoldsEachByteIntoItsPosition) {
    std::string bytes;
    for (std::size_t length = 0; length <= 70; ++length) {
        std::string expected(Mail::kDigestSize, '\0');
        // expected is built before this round's byte is appended, so it covers exactly the bytes
        // passed to Mail.
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            expected[i % Mail::kDigestSize] = static_cast<char>(expected[i % Mail::kDigestSize] ^ bytes[i]);
        }
        const Mail copied = plainMail(bytes);
        EXPECT_EQ(copied.getDigest(), expected) << length;
        // The moved Bytes form must agree with the copied form in its bytes, digest, name and
        // words.
        const Mail handedOver(false, io::filesystem::Bytes(bytes.begin(), bytes.end()), Mail::kMaxWordLength);
        EXPECT_EQ(handedOver.getDigest(), expected) << length;
        EXPECT_EQ(handedOver.getFileName(), copied.getFileName()) << length;
        EXPECT_EQ(text(handedOver.getBytes()), bytes) << length;
        EXPECT_EQ(tokensOf(handedOver), tokensOf(copied)) << length;
        bytes += static_cast<char>((length * 37 + 11) % 256);
        // Spaces are added now and then, so the token comparison covers messages with several
        // words.
        if (length % 7 == 3) {
            bytes += ' ';
        }
    }
}

TEST(MailDigestTest, EmptyInputHasNoNameAndNoTokens) {
    for (const bool pop3Form : {false, true}) {
        // A null pointer with size 0 is accepted in both forms and yields no name, a zero digest
        // and no words.
        const Mail mail(pop3Form, nullptr, 0, Mail::kMaxWordLength);
        EXPECT_TRUE(mail.getFileName().empty());
        EXPECT_TRUE(Mail(pop3Form, io::filesystem::Bytes(), Mail::kMaxWordLength).getFileName().empty());
        EXPECT_EQ(mail.getDigest(), std::string(20, '\0'));
        EXPECT_TRUE(mail.getBytes().empty());
        EXPECT_TRUE(mail.getTokens().empty());
        EXPECT_EQ(mail.getDistribution().getDistinctCount(), 0u);
    }
    const std::string emptyReply = "+OK\r\n.\r\n";
    // A reply holding only the status line and terminator leaves no content and no words.
    // According to the fuzz target, it still has the zero digest's name, unlike an empty input.
    const Mail empty(true, emptyReply.data(), static_cast<std::uint32_t>(emptyReply.size()), 200);
    EXPECT_TRUE(empty.getBytes().empty());
    EXPECT_TRUE(empty.getTokens().empty());
}

}  // namespace
}  // namespace brindle::yarrowspam
