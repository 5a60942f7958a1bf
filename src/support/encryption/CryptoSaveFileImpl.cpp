/*
 * Enciphers the bytes and writes them through the inner saver, resetting the cipher first so each
 * file starts from the cipher's initial state.
 */
#include "support/encryption/CryptoSaveFileImpl.h"

namespace io::filesystem {

CryptoSaveFileImpl::CryptoSaveFileImpl(encryption::StreamCipher& cipher, SaveFile& saver)
    : _cipher(cipher), _saver(saver) {}

void CryptoSaveFileImpl::save(const std::string& path, const Bytes& bytes, int mode) {
    _cipher.reset();
    _saver.save(path, _cipher.encrypt(bytes), mode);
}

}  // namespace io::filesystem
