#pragma once

#include <cstdint>
#include <string>

#include "support/encryption/StreamCipher.h"
#include "support/io/LoadFile.h"

namespace io::filesystem {

/// Loads enciphered files: reads them with an inner LoadFile and deciphers what it read. Uses the
/// cipher and the inner loader without owning them. Failures are the inner loader's, unchanged.
class CryptoLoadFileImpl : public LoadFile {
  public:
    CryptoLoadFileImpl(encryption::StreamCipher& cipher, LoadFile& loader);

    /// count is passed to the inner loader: it counts enciphered bytes.
    Bytes load(const std::string& path, std::uint32_t count = 0) override;

  private:
    encryption::StreamCipher& _cipher;
    LoadFile& _loader;
};

}  // namespace io::filesystem
