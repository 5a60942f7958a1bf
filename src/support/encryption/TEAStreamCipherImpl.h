#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/encryption/StreamCipher.h"

namespace encryption::tea {

/// XTEA (32 cycles, big-endian block words) in cipher-block chaining with an all-zero initial vector,
/// restarted for every call, over a padded text: one pad byte P (1 to 8), the plaintext, P zero bytes.
/// The layout is in docs/formats/enciphered-files.md. A wrong key or damaged input yields a wrong
/// plaintext, never an error. Keeps only the key; any thread.
class TEAStreamCipherImpl : public StreamCipher {
  public:
    static constexpr std::size_t kBlockSize = 8;
    using Key = std::array<std::uint32_t, 4>;
    using Block = std::array<std::uint32_t, 2>;

    /// Derives the key: each byte of keyText is XOR-ed into key byte (index mod 16); the key words are
    /// little-endian.
    explicit TEAStreamCipherImpl(const std::string& keyText);

    std::vector<char> encrypt(const std::vector<char>& plaintext) override;
    std::vector<char> decrypt(const std::vector<char>& ciphertext) override;
    void reset() override {}

    const Key& key() const { return _key; }
    /// The block cipher itself, on the words y (bytes 0-3) and z (bytes 4-7).
    static Block encipher(Block block, const Key& key);
    static Block decipher(Block block, const Key& key);

  private:
    Key _key{};
};

}  // namespace encryption::tea
