#pragma once

#include <string>

#include "support/encryption/StreamCipher.h"
#include "support/io/SaveFile.h"

namespace io::filesystem {

/// Saves files enciphered: enciphers the bytes and writes them with an inner SaveFile. Uses the cipher
/// and the inner saver without owning them. Failures are the inner saver's, unchanged.
class CryptoSaveFileImpl : public SaveFile {
  public:
    CryptoSaveFileImpl(encryption::StreamCipher& cipher, SaveFile& saver);

    /// The mode is passed on, but only kReplace makes sense: an enciphered text appended to another does
    /// not decipher as one.
    void save(const std::string& path, const Bytes& bytes, int mode = kReplace) override;

  private:
    encryption::StreamCipher& _cipher;
    SaveFile& _saver;
};

}  // namespace io::filesystem
