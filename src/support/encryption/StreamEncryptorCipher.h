#pragma once

#include <vector>

namespace encryption {

/// Enciphers whole byte vectors.
class StreamEncryptorCipher {
  public:
    virtual ~StreamEncryptorCipher() = default;
    virtual std::vector<char> encrypt(const std::vector<char>& plaintext) = 0;
    /// Returns the cipher to its starting state before a new text.
    virtual void reset() = 0;
};

}  // namespace encryption
