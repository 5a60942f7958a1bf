/*
 * Enciphers and deciphers whole byte vectors with a 64-bit block cipher, chaining blocks from a
 * zero starting block. encrypt puts a pad-length byte in front, pads with zeros to whole blocks
 * and chains each block into the next. decrypt undoes the chain, then strips the first byte and
 * the padding from the end. The 128-bit key is folded from key text of any length. Blocks are read
 * most significant byte first, key words least significant first.
 */
#include "support/encryption/TEAStreamCipherImpl.h"

#include "support/debug/Assertion.h"
#include "support/io/LittleEndian.h"

namespace encryption::tea {
namespace {

// Added to sum once per cycle. kDecipherSum is where all the additions leave it, so decipher can
// run the cycles backwards.
constexpr std::uint32_t kDelta = 0x9E3779B9;
constexpr int kCycles = 32;
constexpr std::uint32_t kDecipherSum = kDelta * kCycles;  // 0xC6EF3720, modulo 2^32

using Block = TEAStreamCipherImpl::Block;

// Builds two 32-bit words from 8 bytes, most significant byte first: bytes 01 02 03 04 give
// 0x01020304.
Block readBlock(const char* bytes) {
    Block block{};
    for (int word = 0; word < 2; ++word) {
        for (int i = 0; i < 4; ++i) {
            block[word] = (block[word] << 8) | static_cast<unsigned char>(bytes[word * 4 + i]);
        }
    }
    return block;
}

// The inverse of readBlock.
void writeBlock(const Block& block, char* bytes) {
    for (int word = 0; word < 2; ++word) {
        for (int i = 0; i < 4; ++i) {
            bytes[word * 4 + i] = static_cast<char>((block[word] >> (24 - 8 * i)) & 0xFF);
        }
    }
}

Block exclusiveOr(const Block& a, const Block& b) {
    return {a[0] ^ b[0], a[1] ^ b[1]};
}

}  // namespace

// Each key character is XORed into slot i mod 16, so a longer text folds back onto the first
// slots. For example, a 17-character text puts its last character on slot 0 together with its
// first.
TEAStreamCipherImpl::TEAStreamCipherImpl(const std::string& keyText) {
    std::array<unsigned char, 16> bytes{};
    for (std::size_t i = 0; i < keyText.size(); ++i) {
        bytes[i % bytes.size()] ^= static_cast<unsigned char>(keyText[i]);
    }
    for (std::size_t j = 0; j < _key.size(); ++j) {
        // Each of the four key words comes from four bytes, least significant first, unlike the
        // blocks.
        _key[j] = io::loadLittleEndian<std::uint32_t>(bytes.data() + 4 * j);
    }
}

Block TEAStreamCipherImpl::encipher(Block block, const Key& key) {
    std::uint32_t y = block[0];
    std::uint32_t z = block[1];
    std::uint32_t sum = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        // Each cycle mixes z into y and then y into z. The key word for y is picked by sum's low
        // two bits, and the one for z by bits 11 and 12.
        y += (((z << 4) ^ (z >> 5)) + z) ^ (sum + key[sum & 3]);
        sum += kDelta;
        z += (((y << 4) ^ (y >> 5)) + y) ^ (sum + key[(sum >> 11) & 3]);
    }
    return {y, z};
}

Block TEAStreamCipherImpl::decipher(Block block, const Key& key) {
    std::uint32_t y = block[0];
    std::uint32_t z = block[1];
    std::uint32_t sum = kDecipherSum;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        // Runs encipher's steps in reverse, z before y, with sum stepping down from kDecipherSum,
        // so each subtraction undoes its matching addition.
        z -= (((y << 4) ^ (y >> 5)) + y) ^ (sum + key[(sum >> 11) & 3]);
        sum -= kDelta;
        y -= (((z << 4) ^ (z >> 5)) + z) ^ (sum + key[sum & 3]);
    }
    return {y, z};
}

std::vector<char> TEAStreamCipherImpl::encrypt(const std::vector<char>& plaintext) {
    // An empty plaintext still enciphers soundly (one block of padding); the assertion marks a caller
    // that saves nothing, which the program never means to do.
    if (plaintext.empty()) {
        debug::raiseAssertion("plaintext.size() > 0", nullptr, "TEAStreamCipherImpl", 29);
    }
    const std::size_t plaintextSize = plaintext.size();
    // Room for the pad byte plus the text, rounded up past the next block boundary. With 8-byte
    // blocks, 5 bytes of text give size 8 and pad 2; 7 bytes give size 16 and pad 8. So the pad
    // runs from 1 to a block, never 0.
    const std::size_t size = kBlockSize * ((plaintextSize + 1) / kBlockSize + 1);
    const std::size_t padSize = size - (plaintextSize + 1);
    if (!(padSize <= kBlockSize)) {
        debug::raiseAssertion("padSize <= _blockSize", nullptr, "TEAStreamCipherImpl", 37);
    }
    if (!(size > plaintextSize)) {
        debug::raiseAssertion("size > plaintextSize", nullptr, "TEAStreamCipherImpl", 38);
    }

    std::vector<char> padded(size, '\0');
    // The first byte holds the pad length, so decrypt knows how many trailing zeros to drop.
    padded[0] = static_cast<char>(padSize);
    std::copy(plaintext.begin(), plaintext.end(), padded.begin() + 1);

    std::vector<char> ciphertext(size);
    // With a zero starting chain, the same plaintext under the same key always gives the same
    // ciphertext.
    Block chain{};
    for (std::size_t offset = 0; offset < size; offset += kBlockSize) {
        // Each plaintext block is XORed with the previous ciphertext block before enciphering.
        chain = encipher(exclusiveOr(chain, readBlock(padded.data() + offset)), _key);
        writeBlock(chain, ciphertext.data() + offset);
    }
    return ciphertext;
}

std::vector<char> TEAStreamCipherImpl::decrypt(const std::vector<char>& ciphertext) {
    if (ciphertext.empty()) {
        debug::raiseAssertion("ciphertext.size() > 0", nullptr, "TEAStreamCipherImpl", 76);
        // After the assertion, an empty text gives an empty result.
        return {};
    }
    // A trailing partial block is not deciphered; its positions stay zero.
    std::vector<char> output(ciphertext.size(), '\0');
    Block previous{};
    for (std::size_t offset = 0; offset + kBlockSize <= ciphertext.size(); offset += kBlockSize) {
        const Block block = readBlock(ciphertext.data() + offset);
        writeBlock(exclusiveOr(decipher(block, _key), previous), output.data() + offset);
        // The chain carries the ciphertext block, not the deciphered one, mirroring encrypt.
        previous = block;
    }
    std::size_t padSize = static_cast<unsigned char>(output[0]);
    // A pad byte larger than a block cannot come from encrypt, and is treated as no padding.
    if (padSize > kBlockSize) {
        padSize = 0;
    }
    // A damaged text may claim more padding than there is text; it then holds nothing.
    const std::size_t end = output.size() > padSize ? output.size() - padSize : 1;
    if (end <= 1) {
        return {};
    }
    // Byte 0 is the pad length, so the text starts at byte 1.
    return std::vector<char>(output.begin() + 1, output.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace encryption::tea
