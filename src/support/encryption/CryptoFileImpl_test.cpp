/*
 * Checks four things about the cipher-backed saver and loader: the saver stores only ciphertext,
 * the loader gives the plaintext back, each call resets the cipher, and inner load and save
 * failures come through as their own exception types.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/MemoryFileSystem.h"
#include "support/encryption/ConfigurationKey.h"
#include "support/encryption/CryptoLoadFileImpl.h"
#include "support/encryption/CryptoSaveFileImpl.h"
#include "support/encryption/TEAStreamCipherImpl.h"
#include "support/exceptions/Exceptions.h"

namespace {

using io::filesystem::Bytes;

// Counts resets, so the tests see that each call starts the cipher afresh.
class CountingCipher : public encryption::tea::TEAStreamCipherImpl {
  public:
    CountingCipher() : TEAStreamCipherImpl(encryption::kConfigurationKey) {}
    // Only counts; the base class reset is not called.
    void reset() override { ++resets; }
    int resets = 0;
};

class CryptoFileImplTest : public testing::Test {
  protected:
    CountingCipher cipher;
    testsupport::MemoryFileSystem files;
    io::filesystem::CryptoSaveFileImpl saver{cipher, files};
    io::filesystem::CryptoLoadFileImpl loader{cipher, files};
};

TEST_F(CryptoFileImplTest, StoresOnlyCiphertextAndReadsThePlaintextBack) {
    const std::string xml = "<config><ProductName>Yarrow Spam Filter</ProductName></config>";
    saver.save("system/config.cfg", Bytes(xml.begin(), xml.end()));

    const Bytes& stored = files.files.at("system/config.cfg");
    // Comparing with a direct encrypt call shows the saver stores the cipher's output unchanged.
    // This call makes no reset, so resets counts only the saver and the loader.
    EXPECT_EQ(stored, cipher.encrypt(Bytes(xml.begin(), xml.end())));
    EXPECT_EQ(std::string(stored.begin(), stored.end()).find("Yarrow"), std::string::npos);

    const Bytes loaded = loader.load("system/config.cfg");
    EXPECT_EQ(std::string(loaded.begin(), loaded.end()), xml);
    // One reset per save and one per load.
    EXPECT_EQ(cipher.resets, 2);
}

TEST_F(CryptoFileImplTest, PassesTheInnerFailuresThroughUnchanged) {
    files.failingPaths.insert("locked.cfg");
    // A path never put is missing, so the inner loader throws before any deciphering happens.
    EXPECT_THROW(loader.load("missing.cfg"), exceptions::LoadFileException);
    EXPECT_THROW(saver.save("locked.cfg", Bytes{'a'}), exceptions::SaveFileException);
}

}  // namespace
