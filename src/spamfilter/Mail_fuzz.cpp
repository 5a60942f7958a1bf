// Feeds arbitrary bytes to Mail as a POP3 retrieval reply, as the interceptor hands it over. The plain
// message never grows, the name is the digest in hexadecimal (empty only for an empty message), and the
// stored form names itself: the plain bytes read back as a file give the same digest, name and words.
// The same bytes taken as a message the server holds, sent in the server's own reply form (status line,
// dot-stuffing, terminator), arrive as exactly those bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "spamfilter/Mail.h"
#include "support/Pop3Form.h"
#include "support/database/DatabaseWriter.h"

namespace {

using brindle::yarrowspam::Mail;

io::filesystem::Bytes wordsOf(const Mail& mail) {
    io::filesystem::Bytes bytes;
    util::database::DatabaseWriter writer(bytes);
    mail.getDistribution().writeTo(writer);
    return bytes;
}

bool sameMail(const Mail& a, const Mail& b) {
    return a.getBytes() == b.getBytes() && a.getDigest() == b.getDigest() &&
           a.getFileName() == b.getFileName() && wordsOf(a) == wordsOf(b);
}

// Only an input of no bytes has no name; a reply without content has the zero digest's name (the
// store keeps no empty message, so it is never a file's name).
void checkName(const Mail& mail, std::size_t inputSize) {
    static const char kHex[] = "0123456789ABCDEF";
    if (mail.getDigest().size() != Mail::kDigestSize) {
        std::abort();
    }
    if (inputSize == 0) {
        if (!mail.getFileName().empty() || mail.getDigest() != std::string(Mail::kDigestSize, '\0')) {
            std::abort();
        }
        return;
    }
    std::string name;
    for (const char byte : mail.getDigest()) {
        name += kHex[static_cast<unsigned char>(byte) >> 4];
        name += kHex[static_cast<unsigned char>(byte) & 0x0F];
    }
    if (mail.getFileName() != name) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const Mail retrieved(true, text, static_cast<std::uint32_t>(size), Mail::kMaxWordLength);
    if (retrieved.getBytes().size() > size) {
        std::abort();
    }
    checkName(retrieved, size);
    if (!retrieved.getBytes().empty()) {
        const Mail stored(false, retrieved.getBytes(), Mail::kMaxWordLength);
        io::filesystem::Bytes copy = retrieved.getBytes();
        const Mail read(false, std::move(copy), Mail::kMaxWordLength);
        if (!sameMail(retrieved, stored) || !sameMail(retrieved, read)) {
            std::abort();
        }
    }

    const std::string raw(text, size);
    const std::string plain = testsupport::Pop3Form::plain(raw);
    const std::string reply = testsupport::Pop3Form::reply(raw);
    const Mail fetched(true, reply.data(), static_cast<std::uint32_t>(reply.size()), Mail::kMaxWordLength);
    const Mail held(false, plain.data(), static_cast<std::uint32_t>(plain.size()), Mail::kMaxWordLength);
    if (std::string(fetched.getBytes().begin(), fetched.getBytes().end()) != plain ||
        !sameMail(fetched, held)) {
        std::abort();
    }
    return 0;
}
