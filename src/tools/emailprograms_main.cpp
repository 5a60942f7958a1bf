// yarrow-emailprograms SOURCE TARGET: builds the default e-mail program list (system/emailprograms.dat)
// from its readable source, through the same database class that reads it at run time.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/file/ExistsFileImpl.h"
#include "platform/file/LoadFileImpl.h"
#include "platform/file/SaveFileImpl.h"
#include "spamfilter/EmailProgramDatabaseImpl.h"
#include "support/exceptions/Exception.h"
#include "tools/EmailProgramListSource.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "Usage: yarrow-emailprograms SOURCE.txt TARGET.dat\n";
        return 2;
    }
    const std::string source = argv[1];
    const std::string target = argv[2];
    try {
        std::ifstream file(source, std::ios::binary);
        if (!file) {
            std::cerr << "yarrow-emailprograms: cannot read '" << source << "'.\n";
            return 1;
        }
        std::ostringstream text;
        text << file.rdbuf();
        const auto entries = tools::parseEmailProgramList(text.str());

        // The database loads an existing file; the list is built afresh.
        std::filesystem::remove(target);
        io::filesystem::LoadFileImpl loadFile;
        io::filesystem::SaveFileImpl saveFile;
        io::filesystem::ExistsFileImpl existsFile;
        brindle::yarrowspam::EmailProgramDatabaseImpl database(target, loadFile, saveFile, existsFile);
        for (const auto& [key, name] : entries) {
            database.add(key, name);
        }
        database.save();
    } catch (const exceptions::Exception& failure) {
        std::cerr << "yarrow-emailprograms: " << failure.what() << "\n";
        return 1;
    } catch (const std::exception& failure) {
        std::cerr << "yarrow-emailprograms: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
