/*
 * Tests the XTEA cipher in cipher-block chaining mode: the key derived from a text, the block
 * cipher alone, byte-exact ciphertexts for chosen lengths, round trips for lengths 1 to 40,
 * chaining within a call and restart between calls, and damaged or empty input, which a recording
 * assertion handler observes.
 */
#include "support/encryption/TEAStreamCipherImpl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/RecordingAssertionHandler.h"
#include "support/debug/AssertionHandler.h"
#include "support/encryption/ConfigurationKey.h"

namespace {

using encryption::tea::TEAStreamCipherImpl;

std::vector<char> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// Lets ciphertexts be written as values 0x00 to 0xff; each becomes the char with the same bit
// pattern.
std::vector<char> bytesOf(std::initializer_list<unsigned char> values) {
    return {values.begin(), values.end()};
}

TEST(TEAStreamCipherImplTest, DerivesTheKeyByFoldingTheTextIntoSixteenBytes) {
    // "K" (0x4B) and the seventeenth character "7" (0x37) share byte 0: 0x4B ^ 0x37 = 0x7C.
    const TEAStreamCipherImpl cipher(encryption::kConfigurationKey);
    // The key words are little-endian, so the folded byte 0x7C from above is the lowest byte of
    // the first word.
    const TEAStreamCipherImpl::Key expected = {0x706c657c, 0x75443238, 0x46236b73, 0x3374584f};
    EXPECT_EQ(cipher.key(), expected);
}

TEST(TEAStreamCipherImplTest, BlockCipherMatchesPublishedXteaVectors) {
    struct Case {
        TEAStreamCipherImpl::Key key;
        TEAStreamCipherImpl::Block plain;
        TEAStreamCipherImpl::Block cipher;
    };
    // Each case is checked both ways: encipher must give the expected cipher block, and decipher
    // must give the plain block back.
    const Case cases[] = {
        {{0x00010203, 0x04050607, 0x08090a0b, 0x0c0d0e0f},
         {0x41424344, 0x45464748},
         {0x497df3d0, 0x72612cb5}},
        {{0, 0, 0, 0}, {0, 0}, {0xdee9d4d8, 0xf7131ed9}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TEAStreamCipherImpl::encipher(c.plain, c.key), c.cipher);
        EXPECT_EQ(TEAStreamCipherImpl::decipher(c.cipher, c.key), c.plain);
    }
}

// Computed independently with a reference XTEA in Python (big-endian block words, CBC, zero vector).
TEST(TEAStreamCipherImplTest, EnciphersToTheExpectedBytes) {
    struct Case {
        std::string plaintext;
        std::vector<char> ciphertext;
    };
    // The pad byte P makes 1 + n + P a multiple of 8. For n = 7 and n = 15, P = 8, so both first
    // blocks are P followed by "abcdefg". With the zero vector, their first eight cipher bytes are
    // therefore equal. For n = 8 and n = 16, P = 7, and the same holds.
    const Case cases[] = {
        {"abcdef", bytesOf({0xef, 0xd2, 0xc5, 0x00, 0x87, 0xb4, 0x06, 0x95})},
        {"abcdefg", bytesOf({0xff, 0x74, 0x94, 0xd2, 0x6a, 0x37, 0xaf, 0xc0, 0x92, 0x4b, 0x54, 0xd0, 0x00,
                             0x14, 0x26, 0xf3})},
        {"abcdefgh", bytesOf({0x21, 0x74, 0x3f, 0xae, 0xf7, 0x3f, 0x70, 0x41, 0x6e, 0x61, 0xad, 0x3a, 0xc2,
                              0x3f, 0x9c, 0xde})},
        // n + 1 a multiple of 8: a whole block of padding follows.
        {"abcdefghijklmno",
         bytesOf({0xff, 0x74, 0x94, 0xd2, 0x6a, 0x37, 0xaf, 0xc0, 0x0b, 0x4e, 0xc2, 0x8e,
                  0x11, 0x81, 0x07, 0x17, 0x62, 0xb0, 0xa1, 0x44, 0x4d, 0x1b, 0x41, 0x30})},
        {"abcdefghijklmnop",
         bytesOf({0x21, 0x74, 0x3f, 0xae, 0xf7, 0x3f, 0x70, 0x41, 0x7b, 0x96, 0x7c, 0x8d,
                  0xc8, 0xfb, 0xeb, 0x12, 0xcf, 0xf8, 0x82, 0x94, 0x03, 0x69, 0x77, 0xec})},
    };
    // One cipher object serves every case, and case order does not matter because each call
    // restarts the chain.
    TEAStreamCipherImpl cipher(encryption::kConfigurationKey);
    for (const Case& c : cases) {
        EXPECT_EQ(cipher.encrypt(bytesOf(c.plaintext)), c.ciphertext) << c.plaintext;
        EXPECT_EQ(cipher.decrypt(c.ciphertext), bytesOf(c.plaintext)) << c.plaintext;
    }
}

TEST(TEAStreamCipherImplTest, RoundTripsEveryLengthAndZeroBytes) {
    TEAStreamCipherImpl cipher("another key");
    for (std::size_t length = 1; length <= 40; ++length) {
        std::vector<char> text(length);
        for (std::size_t i = 0; i < length; ++i) {
            text[i] = static_cast<char>(i * 37 + 200);
        }
        const std::vector<char> ciphertext = cipher.encrypt(text);
        // For n = 6 the pad is 1 and the result is 8 bytes; n = 7 needs pad 8, which gives 8 * (8
        // / 8 + 1) = 16.
        EXPECT_EQ(ciphertext.size(), 8 * ((length + 1) / 8 + 1));
        EXPECT_EQ(cipher.decrypt(ciphertext), text) << length;
        // The padding is zero bytes too, so zero plaintext bytes must survive on the strength of
        // the pad byte alone.
        const std::vector<char> zeros(length, '\0');
        EXPECT_EQ(cipher.decrypt(cipher.encrypt(zeros)), zeros) << length;
    }
}

TEST(TEAStreamCipherImplTest, ChainsBlocksButRestartsEveryCall) {
    TEAStreamCipherImpl cipher(encryption::kConfigurationKey);
    // Padded: pad byte, then "xxxxxxx" "xxxxxxxx" "xxxxxxxx": blocks 2 and 3 are equal in plaintext.
    const std::vector<char> text(23, 'x');
    const std::vector<char> first = cipher.encrypt(text);
    // 23 bytes pad to 1 + 23 + 8 = 32.
    ASSERT_EQ(first.size(), 32u);
    EXPECT_NE(std::vector<char>(first.begin() + 8, first.begin() + 16),
              std::vector<char>(first.begin() + 16, first.begin() + 24));
    // The same text gives the same bytes a second time, so no chaining state carries over between
    // calls.
    EXPECT_EQ(cipher.encrypt(text), first);
}

TEST(TEAStreamCipherImplTest, DecipheringDamagedTextNeverReadsOutsideIt) {
    TEAStreamCipherImpl cipher(encryption::kConfigurationKey);
    testsupport::RecordingAssertionHandler handler;
    debug::AssertionHandlerInitializer installer(handler);

    // Empty ciphertext is reported once through the assertion handler, and the result is still
    // empty.
    EXPECT_TRUE(cipher.decrypt({}).empty());
    ASSERT_EQ(handler.reports.size(), 1u);
    EXPECT_NE(handler.reports[0].find("Message: ciphertext.size() > 0\n"), std::string::npos);
    EXPECT_NE(handler.reports[0].find("File: TEAStreamCipherImpl\nLine: 76\n"), std::string::npos);

    // A lone partial block is not deciphered: zero bytes, pad 0, everything after byte 0 stays.
    EXPECT_EQ(cipher.decrypt(bytesOf("abc")), std::vector<char>(2, '\0'));

    // A pad byte of 9 or more removes nothing: find a block whose first deciphered byte is above 8.
    for (unsigned char seed = 0;; ++seed) {
        const std::vector<char> block(8, static_cast<char>(seed));
        // Under the zero initial vector, the first plaintext block is just the decipher of the
        // first cipher block, so this predicts the pad byte decrypt will see; block byte 0 is the
        // top byte of the first word.
        const auto plain =
            TEAStreamCipherImpl::decipher({seed * 0x01010101u, seed * 0x01010101u}, cipher.key());
        if ((plain[0] >> 24) > 8) {
            EXPECT_EQ(cipher.decrypt(block).size(), 7u);
            break;
        }
    }
    // A pad byte of 8 in a single block claims all of it: the text is empty, not a negative length.
    for (unsigned char pad = 1; pad <= 8; ++pad) {
        std::vector<char> padded(8, '\0');
        padded[0] = static_cast<char>(pad);
        // Enciphering the padded block directly equals chained encryption of a single first block
        // under the zero vector.
        const auto enciphered =
            TEAStreamCipherImpl::encipher({static_cast<std::uint32_t>(pad) << 24, 0}, cipher.key());
        std::vector<char> ciphertext(8);
        // Writes each word high byte first, matching the big-endian block words.
        for (int i = 0; i < 4; ++i) {
            ciphertext[i] = static_cast<char>(enciphered[0] >> (24 - 8 * i));
            ciphertext[4 + i] = static_cast<char>(enciphered[1] >> (24 - 8 * i));
        }
        // Pad 3 leaves 8 - 1 - 3 = 4 bytes; pads 7 and 8 both leave none.
        EXPECT_EQ(cipher.decrypt(ciphertext).size(), 8u - 1u - std::min<std::size_t>(pad, 7)) << int(pad);
    }
}

TEST(TEAStreamCipherImplTest, EmptyPlaintextIsReportedYetEnciphersSoundly) {
    TEAStreamCipherImpl cipher(encryption::kConfigurationKey);
    testsupport::RecordingAssertionHandler handler;
    debug::AssertionHandlerInitializer installer(handler);
    // An empty plaintext pads to one block: the pad byte 7 and seven zero bytes.
    const std::vector<char> ciphertext = cipher.encrypt({});
    EXPECT_EQ(ciphertext.size(), 8u);
    EXPECT_TRUE(cipher.decrypt(ciphertext).empty());
    ASSERT_EQ(handler.reports.size(), 1u);
    EXPECT_NE(handler.reports[0].find("Message: plaintext.size() > 0\n"), std::string::npos);
}

}  // namespace
