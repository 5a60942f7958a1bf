// yarrow-encipher: enciphers a plain file with the application configuration's key, as the build does
// for system/config.cfg; with --decipher it turns such a file back into plain text for inspection.
//
//   yarrow-encipher [--decipher] INPUT OUTPUT
//
// Exit status 0 on success, 1 on a failure (its text goes to standard error), 2 on bad usage.

#include <cstdio>
#include <string>

#include "platform/file/LoadFileImpl.h"
#include "platform/file/SaveFileImpl.h"
#include "support/encryption/ConfigurationKey.h"
#include "support/encryption/CryptoLoadFileImpl.h"
#include "support/encryption/CryptoSaveFileImpl.h"
#include "support/encryption/TEAStreamCipherImpl.h"
#include "support/exceptions/Exception.h"

namespace {

constexpr const char* kUsage = "usage: yarrow-encipher [--decipher] INPUT OUTPUT\n";

}  // namespace

int main(int argc, char** argv) {
    const bool decipher = argc == 4 && std::string(argv[1]) == "--decipher";
    if (argc != 3 && !decipher) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string input = argv[argc - 2];
    const std::string output = argv[argc - 1];

    encryption::tea::TEAStreamCipherImpl cipher(encryption::kConfigurationKey);
    io::filesystem::LoadFileImpl plainLoader;
    io::filesystem::SaveFileImpl plainSaver;
    io::filesystem::CryptoLoadFileImpl cryptoLoader(cipher, plainLoader);
    io::filesystem::CryptoSaveFileImpl cryptoSaver(cipher, plainSaver);
    try {
        if (decipher) {
            plainSaver.save(output, cryptoLoader.load(input));
        } else {
            cryptoSaver.save(output, plainLoader.load(input));
        }
    } catch (const exceptions::Exception& e) {
        std::fprintf(stderr, "yarrow-encipher: %s\n", e.what());
        return 1;
    }
    return 0;
}
