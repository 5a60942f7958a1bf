#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classifier/KeyedToken.h"
#include "classifier/TokenDistributionImpl.h"
#include "support/io/Bytes.h"

namespace brindle::yarrowspam {

/// One message as the spam filtering core handles it: its plain bytes, their space-separated words
/// counted as tokens (what the classifier classifies, trains and untrains), and a 20-byte digest whose 40
/// hexadecimal digits name the message's file in the Training Arena.
///
/// Built from a raw POP3 retrieval reply (pop3Form: status line, terminator and dot-stuffing are
/// removed) or from a stored message file (bytes taken unchanged). Only the space (0x20) separates
/// words; a word is counted by its first kMaxTokenSize bytes, and words longer than maxWordLength are
/// skipped. The digest XORs byte i of the plain message into position i mod 20, so it and the name
/// depend on the plain bytes only: a message read back from its file gets the name it arrived with.
/// An empty message has an empty distribution and a zero digest; only an input of no bytes has an empty
/// name (a reply without content, "+OK" CR LF "." CR LF, is named by the zero digest).
///
/// A value: built, classified and stored or trained by one operation, then dropped. Its tokens are views
/// of its bytes, so it moves but is not copied. Single-threaded.
class Mail {
  public:
    static constexpr std::uint32_t kMaxTokenSize = 30;
    static constexpr std::size_t kDigestSize = 20;
    /// The longest word that the verdict, the store and the Training Arena count.
    static constexpr std::uint32_t kMaxWordLength = 200;

    Mail(bool pop3Form, const char* data, std::uint32_t length, std::uint32_t maxWordLength);
    Mail(bool pop3Form, const io::filesystem::Bytes& bytes, std::uint32_t maxWordLength);
    /// The same, keeping the bytes themselves when they are taken unchanged (a file just read).
    Mail(bool pop3Form, io::filesystem::Bytes&& bytes, std::uint32_t maxWordLength);

    Mail(Mail&&) = default;
    Mail& operator=(Mail&&) = default;
    Mail(const Mail&) = delete;
    Mail& operator=(const Mail&) = delete;
    ~Mail() = default;

    /// The distinct words (each cut to kMaxTokenSize bytes) with their counts and search keys, in the
    /// lanes' order: what classification and training take, without building lanes for the message.
    /// Views into getBytes().
    classifier::KeyedTokens getTokens() const { return _tokens; }
    /// The same words as a token distribution (a lane per word length), built at the first call.
    const classifier::TokenDistributionImpl& getDistribution() const;
    const io::filesystem::Bytes& getBytes() const { return _bytes; }
    /// Exactly kDigestSize bytes.
    const std::string& getDigest() const { return _digest; }
    /// The digest as 40 upper-case hexadecimal digits; empty when the input had no bytes.
    const std::string& getFileName() const { return _fileName; }

    /// The plain content of a POP3 retrieval reply: without its "+OK" status line (when a CR LF ends it
    /// within the first 512 bytes), without the terminating line "." CR LF when the reply ends with
    /// CR LF "." CR LF (the CR LF that ends the message's last line stays), and with the first "." of every
    /// line that starts with one removed (the reply's first byte starts a line only when a status line
    /// was removed).
    static io::filesystem::Bytes fromPop3(const char* data, std::size_t length);

  private:
    void _build(const char* data, std::size_t length, bool pop3Form, std::uint32_t maxWordLength);
    /// Digest, name and tokens of _bytes.
    void _derive(std::uint32_t maxWordLength);
    void _count(std::uint32_t maxWordLength);

    io::filesystem::Bytes _bytes;
    std::string _digest;
    std::string _fileName;
    std::vector<classifier::KeyedToken> _tokens;
    mutable std::unique_ptr<classifier::TokenDistributionImpl> _distribution;
};

}  // namespace brindle::yarrowspam
