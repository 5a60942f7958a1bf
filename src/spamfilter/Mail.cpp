#include "spamfilter/Mail.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "classifier/TokenCollector.h"
#include "spamfilter/PopCommand.h"

namespace brindle::yarrowspam {
namespace {

constexpr std::string_view kStatusKeyword = "+OK";
constexpr std::string_view kTerminator = "\r\n.\r\n";
// What the terminator takes off the content: its final line. The CR LF before it ends the message's
// own last line, which the e-mail program receives and which therefore stays.
constexpr std::size_t kTerminatorLine = 3;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Byte i XOR-ed into position i mod kDigestSize. Whole blocks of kDigestSize bytes go as three words:
// byte by byte, this was a tenth of the time of building a Mail.
std::string xorFold(const char* data, std::size_t size) {
    static_assert(Mail::kDigestSize == 8 + 8 + 4);
    std::uint64_t first = 0, second = 0;
    std::uint32_t third = 0;
    std::size_t i = 0;
    for (; i + Mail::kDigestSize <= size; i += Mail::kDigestSize) {
        std::uint64_t a, b;
        std::uint32_t c;
        std::memcpy(&a, data + i, 8);
        std::memcpy(&b, data + i + 8, 8);
        std::memcpy(&c, data + i + 16, 4);
        first ^= a;
        second ^= b;
        third ^= c;
    }
    std::string digest(Mail::kDigestSize, '\0');
    std::memcpy(digest.data(), &first, 8);
    std::memcpy(digest.data() + 8, &second, 8);
    std::memcpy(digest.data() + 16, &third, 4);
    for (std::size_t at = 0; i < size; ++i, ++at) {
        digest[at] = static_cast<char>(digest[at] ^ data[i]);
    }
    return digest;
}

// The spaces among 8 bytes read as a little-endian number: the high bit of each byte that is a space,
// and no other bit. Exact (no borrow runs from one byte into the next), so every bit is a word's end.
std::uint64_t spacesIn(std::uint64_t bytes) {
    constexpr std::uint64_t kSpaces = 0x2020202020202020ULL;
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    const std::uint64_t zeroIfSpace = bytes ^ kSpaces;
    // The high bit of each byte is set when any of its bits is.
    const std::uint64_t nonZero = ((zeroIfSpace & kLow7) + kLow7) | zeroIfSpace;
    return ~nonZero & ~kLow7;
}

}  // namespace

Mail::Mail(bool pop3Form, const char* data, std::uint32_t length, std::uint32_t maxWordLength)
    : _digest(kDigestSize, '\0') {
    _build(data, length, pop3Form, maxWordLength);
}

Mail::Mail(bool pop3Form, const io::filesystem::Bytes& bytes, std::uint32_t maxWordLength)
    : _digest(kDigestSize, '\0') {
    _build(bytes.data(), bytes.size(), pop3Form, maxWordLength);
}

Mail::Mail(bool pop3Form, io::filesystem::Bytes&& bytes, std::uint32_t maxWordLength)
    : _digest(kDigestSize, '\0') {
    if (pop3Form || bytes.empty()) {
        _build(bytes.data(), bytes.size(), pop3Form, maxWordLength);
        return;
    }
    _bytes = std::move(bytes);
    _derive(maxWordLength);
}

io::filesystem::Bytes Mail::fromPop3(const char* data, std::size_t length) {
    const std::string_view reply(data, length);
    std::size_t start = PopCommand::contentStart(reply, kStatusKeyword);
    const bool statusLineRemoved = start != PopCommand::kNoStatusLine;
    if (!statusLineRemoved) {
        start = 0;
    }
    std::size_t end = length;
    if (length >= kTerminator.size() && reply.substr(length - kTerminator.size()) == kTerminator) {
        end = length - kTerminatorLine;
    }
    io::filesystem::Bytes content;
    // The reply to an empty message ("+OK" CR LF "." CR LF) has its terminator overlapping the status
    // line's CR LF: its content is empty, and nothing outside the reply is read.
    if (end <= start) {
        return content;
    }
    content.reserve(end - start);
    // A line starts after every CR LF of the content, and at its first byte only when a status line was
    // removed; the "." that starts a line goes. Copied span by span between such dots, found with a
    // search for CR LF "." (many bytes per step), not byte by byte.
    std::size_t from = statusLineRemoved && data[start] == '.' ? start + 1 : start;
    constexpr std::string_view kStuffedLine = "\r\n.";
    for (;;) {
        const std::size_t at = reply.substr(0, end).find(kStuffedLine, from);
        const std::size_t until = at == std::string_view::npos ? end : at + 2;
        content.insert(content.end(), data + from, data + until);
        if (at == std::string_view::npos) {
            return content;
        }
        from = at + kStuffedLine.size();
    }
}

void Mail::_build(const char* data, std::size_t length, bool pop3Form, std::uint32_t maxWordLength) {
    if (length == 0) {
        return;
    }
    if (pop3Form) {
        _bytes = fromPop3(data, length);
    } else {
        _bytes.assign(data, data + length);
    }
    _derive(maxWordLength);
}

void Mail::_derive(std::uint32_t maxWordLength) {
    _digest = xorFold(_bytes.data(), _bytes.size());
    _fileName.reserve(2 * kDigestSize);
    for (const char byte : _digest) {
        const auto value = static_cast<unsigned char>(byte);
        _fileName += kHexDigits[value >> 4];
        _fileName += kHexDigits[value & 0x0F];
    }
    _count(maxWordLength);
}

void Mail::_count(std::uint32_t maxWordLength) {
    const char* const text = _bytes.data();
    const std::size_t size = _bytes.size();
    if (size == 0) {  // a POP3 reply without content: no words, and no bytes to search
        return;
    }
    // Counted in a table and sorted once, rather than one map insertion per word.
    classifier::TokenCollector tokens(size / 6 + 1);
    const auto addWord = [&](std::size_t start, std::size_t length) {
        if (length <= maxWordLength) {
            tokens.add(std::string_view(text + start, std::min<std::size_t>(length, kMaxTokenSize)));
        }
    };
    // Two spaces in a row, or one at the start, count the empty word. Words are short (six bytes on
    // average), so the spaces are found 8 bytes at a time rather than by a search call per word.
    static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
    std::size_t wordStart = 0;
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        std::uint64_t bytes;
        std::memcpy(&bytes, text + at, 8);
        for (std::uint64_t spaces = spacesIn(bytes); spaces != 0; spaces &= spaces - 1) {
            const std::size_t space = at + static_cast<std::size_t>(std::countr_zero(spaces) / 8);
            addWord(wordStart, space - wordStart);
            wordStart = space + 1;
        }
    }
    for (; at < size; ++at) {
        if (text[at] == ' ') {
            addWord(wordStart, at - wordStart);
            wordStart = at + 1;
        }
    }
    if (wordStart < size) {
        addWord(wordStart, size - wordStart);
    }
    _tokens = tokens.take();
}

const classifier::TokenDistributionImpl& Mail::getDistribution() const {
    if (!_distribution) {
        auto distribution = std::make_unique<classifier::TokenDistributionImpl>(kMaxTokenSize);
        distribution->addSortedAndCompact(_tokens);
        _distribution = std::move(distribution);
    }
    return *_distribution;
}

}  // namespace brindle::yarrowspam
