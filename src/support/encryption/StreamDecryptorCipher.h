#pragma once

#include <vector>

namespace encryption {

/// Deciphers whole byte vectors.
class StreamDecryptorCipher {
  public:
    virtual ~StreamDecryptorCipher() = default;
    virtual std::vector<char> decrypt(const std::vector<char>& ciphertext) = 0;
};

}  // namespace encryption
