/*
 * Reads a file through the inner loader and deciphers it, resetting the cipher first so each file
 * starts from the cipher's initial state.
 */
#include "support/encryption/CryptoLoadFileImpl.h"

namespace io::filesystem {

CryptoLoadFileImpl::CryptoLoadFileImpl(encryption::StreamCipher& cipher, LoadFile& loader)
    : _cipher(cipher), _loader(loader) {}

Bytes CryptoLoadFileImpl::load(const std::string& path, std::uint32_t count) {
    _cipher.reset();
    return _cipher.decrypt(_loader.load(path, count));
}

}  // namespace io::filesystem
