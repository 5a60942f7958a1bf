#pragma once

#include "support/encryption/StreamDecryptorCipher.h"
#include "support/encryption/StreamEncryptorCipher.h"

namespace encryption {

/// A cipher that both enciphers and deciphers.
class StreamCipher : public StreamEncryptorCipher, public StreamDecryptorCipher {};

}  // namespace encryption
