// Feeds arbitrary bytes to MboxParser as an mbox file. The parser reads to the end, every message it
// gives starts like a message and the messages together are never larger than the input. Written back
// as an mbox the way writers do (separator, quoted "From " lines, final line end, empty line), the
// messages read back unchanged (except that a missing final line end is added), unless a
// Content-Length field lets the reader take a body as it stands. Read in windows of varying sizes (the
// unfinished message carried to the next window, as MailboxReader does), the input splits the same way.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/mailbox/MboxParser.h"

namespace {

using util::mailbox::MboxParser;

std::vector<std::string> messagesOf(std::string_view bytes) {
    MboxParser parser(bytes);
    std::vector<std::string> messages;
    io::filesystem::Bytes message;
    std::size_t total = 0;
    while (parser.next(message)) {
        if (!MboxParser::looksLikeMessage(std::string_view(message.data(), message.size()))) {
            std::abort();
        }
        total += message.size();
        messages.emplace_back(message.begin(), message.end());
    }
    if (parser.position() != bytes.size() || total > bytes.size()) {
        std::abort();
    }
    return messages;
}

struct Split {
    std::vector<std::string> messages;
    std::uint64_t skipped = 0;
    std::uint64_t deleted = 0;
    bool operator==(const Split&) const = default;
};

/// The input parsed in windows whose sizes come from seed; a window one message fills is doubled.
Split splitInWindows(std::string_view bytes, std::uint32_t seed, bool whole) {
    Split split;
    std::size_t offset = 0;
    io::filesystem::Bytes message;
    for (;;) {
        seed = seed * 1664525u + 1013904223u;
        std::size_t size = whole ? bytes.size() - offset : 1 + (seed >> 24) % 64;
        for (;;) {
            size = std::min(size, bytes.size() - offset);
            MboxParser parser(bytes.substr(offset, size), bytes.size() - offset - size);
            while (parser.next(message)) {
                split.messages.emplace_back(message.begin(), message.end());
            }
            split.skipped += parser.skipped();
            split.deleted += parser.deleted();
            if (!parser.wantsMore()) {
                if (offset + parser.position() != bytes.size()) {
                    std::abort();
                }
                return split;
            }
            if (parser.position() != 0) {
                offset += static_cast<std::size_t>(parser.position());
                break;
            }
            size *= 2;
        }
    }
}

bool mentionsLength(const std::string& message) {
    std::string lower(message);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return lower.find("content-length") != std::string::npos;
}

/// The mbox form of messages: each line that starts with '>'s and "From " gets one more '>'.
std::string written(const std::vector<std::string>& messages) {
    std::string out;
    for (const std::string& message : messages) {
        out += "From fuzz@example.org Mon Jan  1 00:00:00 2024\n";
        std::size_t pos = 0;
        while (pos < message.size()) {
            std::size_t end = message.find('\n', pos);
            end = end == std::string::npos ? message.size() : end + 1;
            const std::size_t quotes = message.find_first_not_of('>', pos);
            if (quotes != std::string::npos && message.compare(quotes, 5, "From ") == 0) {
                out += '>';
            }
            out.append(message, pos, end - pos);
            pos = end;
        }
        if (message.empty() || message.back() != '\n') {
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::uint32_t seed = 0;
    for (std::size_t i = 0; i < size && i < 16; ++i) {
        seed = seed * 31 + data[i];
    }
    if (!(splitInWindows(input, seed, false) == splitInWindows(input, seed, true))) {
        std::abort();
    }
    std::vector<std::string> messages = messagesOf(input);
    if (std::any_of(messages.begin(), messages.end(), mentionsLength)) {
        return 0;
    }
    const std::vector<std::string> readBack = messagesOf(written(messages));
    for (std::string& message : messages) {
        if (message.back() != '\n') {
            message += '\n';
        }
    }
    if (readBack != messages) {
        std::abort();
    }
    return 0;
}
