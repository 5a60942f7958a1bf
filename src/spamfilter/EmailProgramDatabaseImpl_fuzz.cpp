// Feeds arbitrary bytes to EmailProgramDatabaseImpl as its file "emailprograms.dat". Refused bytes raise
// only DatabaseReaderException. An accepted list has lower-case keys in descending name order, raises an
// assertion exactly when a key appears twice, and saves to a file that loads to the same list and saves
// to the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "spamfilter/EmailProgramDatabaseImpl.h"
#include "support/MemoryFileSystem.h"
#include "support/RecordingAssertionHandler.h"
#include "support/debug/AssertionHandler.h"
#include "support/exceptions/Exceptions.h"
#include "support/util/StringHelper.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries entriesOf(const brindle::yarrowspam::EmailProgramDatabaseImpl& database) {
    Entries entries;
    for (const auto& program : database.programs()) {
        entries.emplace_back(program.getKey(), program.getName());
    }
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = "system/emailprograms.dat";
    testsupport::MemoryFileSystem files;
    files.put(path, std::string(reinterpret_cast<const char*>(data), size));
    testsupport::RecordingAssertionHandler assertions;
    debug::AssertionHandlerInitializer installer(assertions);
    Entries loaded;
    try {
        brindle::yarrowspam::EmailProgramDatabaseImpl database(path, files, files, files);
        loaded = entriesOf(database);
        database.save();
    } catch (const exceptions::DatabaseReaderException&) {
        return 0;
    }
    std::set<std::string> keys;
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        if (loaded[i].first != util::toLowerCase(loaded[i].first) ||
            (i > 0 && loaded[i - 1].second < loaded[i].second)) {
            std::abort();
        }
        keys.insert(loaded[i].first);
    }
    if (assertions.reports.size() != loaded.size() - keys.size()) {
        std::abort();
    }
    const io::filesystem::Bytes saved = files.files.at(path);
    brindle::yarrowspam::EmailProgramDatabaseImpl again(path, files, files, files);
    again.save();
    if (entriesOf(again) != loaded || files.files.at(path) != saved) {
        std::abort();
    }
    return 0;
}
