// The shipped application configuration, read the way start-up reads it: enciphered, through the
// deciphering loader, into the XML configuration.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/MemoryFileSystem.h"
#include "support/config/SettingsKeys.h"
#include "support/config/XMLConfigImpl.h"
#include "support/encryption/ConfigurationKey.h"
#include "support/encryption/CryptoLoadFileImpl.h"
#include "support/encryption/CryptoSaveFileImpl.h"
#include "support/encryption/TEAStreamCipherImpl.h"

namespace {

// The source tree root comes from YARROW_SOURCE_DIR when set; otherwise it is cut from this file's
// compile-time path.
std::string sourceRoot() {
    if (const char* root = std::getenv("YARROW_SOURCE_DIR")) {
        return root;
    }
    const std::string file = __FILE__;
    // Keeps everything before "/src/support/encryption/". If that text is absent, rfind gives npos
    // and the whole path is kept.
    return file.substr(0, file.rfind("/src/support/encryption/"));
}

TEST(ApplicationConfigurationTest, TheShippedSourceDeciphersIntoEveryApplicationKey) {
    std::ifstream source(sourceRoot() + "/resources/system/config.xml", std::ios::binary);
    // The root is printed on failure, so a wrong root shows at once.
    ASSERT_TRUE(source) << sourceRoot();
    std::ostringstream text;
    text << source.rdbuf();
    const std::string xml = text.str();

    encryption::tea::TEAStreamCipherImpl cipher(encryption::kConfigurationKey);
    testsupport::MemoryFileSystem files;
    io::filesystem::CryptoSaveFileImpl saver(cipher, files);
    io::filesystem::CryptoLoadFileImpl loader(cipher, files);
    // Saving through the enciphering saver stores what the build would ship, so the loader below
    // deciphers it as start-up does.
    saver.save("system/config.cfg", io::filesystem::Bytes(xml.begin(), xml.end()));

    util::config::XMLConfigImpl config("system/config.cfg", util::config::XMLConfigImpl::kSourceIsPath,
                                       loader, saver);
    // Each application key must be present and non-empty, not just the three checked by value
    // below.
    for (const std::string_view key : util::config::keys::application::kAll) {
        EXPECT_TRUE(config.isDefined(key)) << key;
        EXPECT_FALSE(config.getString(key).empty()) << key;
    }
    EXPECT_EQ(config.getString(util::config::keys::application::kProductName), "Yarrow Spam Filter");
    EXPECT_EQ(config.getString(util::config::keys::application::kVersion), "3.00");
    EXPECT_EQ(config.getString(util::config::keys::application::kContactEmail),
              "support@yarrowspamfilter.org");
}

}  // namespace
