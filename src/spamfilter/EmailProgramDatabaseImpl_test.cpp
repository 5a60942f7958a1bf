/*
 * Exercises EmailProgramDatabaseImpl against an in-memory file system with a recording assertion
 * handler installed, so violated preconditions become checkable reports instead of stopping the
 * test. Each test opens a database through open(), which passes the same file system as loader,
 * saver and existence check. Expected file contents are built byte for byte with record(), so the
 * tests pin down the stored format as well as the list's behaviour.
 */
#include "spamfilter/EmailProgramDatabaseImpl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/MemoryFileSystem.h"
#include "support/RecordingAssertionHandler.h"
#include "support/database/DatabaseReader.h"
#include "support/debug/AssertionHandler.h"
#include "support/exceptions/Exceptions.h"
#include "support/observer/Observer.h"

namespace brindle::yarrowspam {
namespace {

const std::string kPath = "/home/u/.local/share/yarrowspamfilter/system/emailprograms.dat";

class CountingObserver : public util::observer::Observer {
  public:
    // Records every notifier in call order, so a test can count how often each observer was told.
    void update(util::observer::Observable& notifier) override { notifiers.push_back(&notifier); }
    std::vector<util::observer::Observable*> notifiers;
};

// The file's bytes: a 32-bit little-endian length before every string.
std::string record(const std::string& key, const std::string& name) {
    // The lowest byte comes first: a length of 4 gives the bytes 04 00 00 00.
    const auto length = [](std::size_t n) {
        return std::string{char(n & 0xff), char((n >> 8) & 0xff), char((n >> 16) & 0xff),
                           char((n >> 24) & 0xff)};
    };
    return length(key.size()) + key + length(name.size()) + name;
}

std::vector<std::string> keysOf(const EmailProgramDatabase& database) {
    std::vector<std::string> keys;
    for (const EmailProgram& program : database.programs()) {
        keys.push_back(program.getKey());
    }
    return keys;
}

class EmailProgramDatabaseImplTest : public testing::Test {
  protected:
    // The class can be neither copied nor moved, so this relies on the returned object being
    // constructed in place.
    EmailProgramDatabaseImpl open() { return EmailProgramDatabaseImpl(kPath, files, files, files); }

    testsupport::MemoryFileSystem files;
    testsupport::RecordingAssertionHandler assertions;
    // Declared after the handler it installs, so it is destroyed first and the handler outlives
    // the installation.
    debug::AssertionHandlerInitializer installed{assertions};
};

TEST_F(EmailProgramDatabaseImplTest, AMissingFileIsAnEmptyListUntilTheFirstSave) {
    EmailProgramDatabaseImpl database = open();
    EXPECT_TRUE(database.programs().empty());
    // Opening alone writes nothing.
    EXPECT_TRUE(files.files.empty());
    database.add("mpop", "mpop");
    database.save();
    EXPECT_EQ(files.text(kPath), record("mpop", "mpop"));
}

TEST_F(EmailProgramDatabaseImplTest, KeysAreStoredLowerCaseAndCompareWithoutCase) {
    EmailProgramDatabaseImpl database = open();
    database.add("Claws-Mail", "Claws Mail");
    for (const char* spelling : {"claws-mail", "CLAWS-MAIL", "Claws-Mail"}) {
        EXPECT_TRUE(database.contains(spelling)) << spelling;
        EXPECT_EQ(database.get(spelling).getName(), "Claws Mail");
    }
    EXPECT_FALSE(database.contains("claws"));
    database.save();
    EXPECT_EQ(files.text(kPath), record("claws-mail", "Claws Mail"));
}

TEST_F(EmailProgramDatabaseImplTest, SavingAndLoadingKeepsKeysAndNamesAndClearsTheOutcome) {
    // The name holds an embedded zero byte and a high byte, showing that names are stored by
    // length rather than as zero-terminated text.
    const std::string odd("n\0m\xff", 4);
    {
        EmailProgramDatabaseImpl database = open();
        database.add("thunderbird", "Mozilla Thunderbird");
        database.add("geary", "");
        database.add("odd", odd);
        database.get("thunderbird").setProtected(true);
        database.get("geary").setError("failed");
        database.sort();
        database.save();
    }
    // Expected order after sort(): the plain entry first, then the entry with the error, then the
    // protected one.
    EXPECT_EQ(files.text(kPath),
              record("odd", odd) + record("geary", "") + record("thunderbird", "Mozilla Thunderbird"));

    // Every loaded entry is plain, so the list comes back in name order.
    const EmailProgramDatabaseImpl loaded = open();
    // Descending bytes: the name starting with 'n' comes before the one starting with 'M', and the
    // empty name comes last.
    ASSERT_EQ(keysOf(loaded), (std::vector<std::string>{"odd", "thunderbird", "geary"}));
    EXPECT_EQ(loaded.get("odd").getName(), odd);
    EXPECT_EQ(loaded.get("geary").getName(), "");
    for (const EmailProgram& program : loaded.programs()) {
        EXPECT_FALSE(program.isProtected());
        EXPECT_FALSE(program.hasError());
    }
    EXPECT_TRUE(assertions.reports.empty());
}

TEST_F(EmailProgramDatabaseImplTest, SortsPlainByDescendingNameThenErrorsThenProtected) {
    EmailProgramDatabaseImpl database = open();
    database.add("p", "A protected");
    database.add("e", "B with error");
    database.add("a", "Alpha");
    database.add("z", "Zulu");
    database.add("b", "beta");
    // All five are plain when added, so the order follows descending names: 'beta', 'Zulu', 'B
    // with error', 'Alpha', 'A protected'. 'Alpha' precedes 'A protected' because 'l' is greater
    // than a space.
    EXPECT_EQ(keysOf(database), (std::vector<std::string>{"b", "z", "e", "a", "p"}));

    database.get("p").setProtected(true);
    database.get("e").setError("Nt status code: -1");
    database.sort();
    // The plain entries b, z and a keep descending name order, e follows because of its error, and
    // p comes last as protected.
    EXPECT_EQ(keysOf(database), (std::vector<std::string>{"b", "z", "a", "e", "p"}));

    // A new protected state clears the failure text; a cleared flag keeps the entry plain.
    database.get("e").setProtected(true);
    EXPECT_FALSE(database.get("e").hasError());
    database.get("p").setProtected(false);
    database.sort();
    // p is plain again and goes after 'Alpha', since 'A protected' sorts lower. e is now protected
    // and moves to the end.
    EXPECT_EQ(keysOf(database), (std::vector<std::string>{"b", "z", "a", "p", "e"}));
}

TEST_F(EmailProgramDatabaseImplTest, AddAndRemoveNotifyTheObserversButOutcomesDoNot) {
    EmailProgramDatabaseImpl database = open();
    CountingObserver first;
    CountingObserver second;
    database.addObserver(first);
    database.addObserver(second);
    // first is registered twice, yet the expectations below count one notification per change for
    // it.
    database.addObserver(first);
    database.add("evolution", "Evolution");
    database.get("evolution").setProtected(true);
    database.get("evolution").setError("x");
    database.get("evolution").clearError();
    database.removeObserver(second);
    // The upper-case key still removes the lower-cased entry. second was detached before this, so
    // it saw only the add.
    database.remove("EVOLUTION");
    EXPECT_EQ(first.notifiers, (std::vector<util::observer::Observable*>{&database, &database}));
    EXPECT_EQ(second.notifiers, (std::vector<util::observer::Observable*>{&database}));
    EXPECT_TRUE(database.programs().empty());
    // Nothing is saved implicitly; saves counts the writes to the memory file system.
    EXPECT_EQ(files.saves, 0);
}

TEST_F(EmailProgramDatabaseImplTest, RemovingKeepsTheOrderOfTheOthers) {
    EmailProgramDatabaseImpl database = open();
    for (const char* key : {"d", "c", "b", "a"}) {
        // Each key equals its name, so the list becomes d, c, b, a in descending name order.
        database.add(key, key);
    }
    database.remove("c");
    // erase closes the gap without re-sorting.
    EXPECT_EQ(keysOf(database), (std::vector<std::string>{"d", "b", "a"}));
}

TEST_F(EmailProgramDatabaseImplTest, AbsentKeysAreReportedAndChangeNothing) {
    EmailProgramDatabaseImpl database = open();
    database.add("mpop", "mpop");
    CountingObserver observer;
    database.addObserver(observer);

    database.remove("fetchmail");
    // The report carries the asserted expression from remove.
    EXPECT_TRUE(assertions.reported("i != _programs.end()"));
    EXPECT_EQ(keysOf(database), (std::vector<std::string>{"mpop"}));
    EXPECT_TRUE(observer.notifiers.empty());

    assertions.reports.clear();
    // get has no entry to return a reference to, so after the report it throws.
    EXPECT_THROW(database.get("fetchmail"), exceptions::IllegalArgumentException);
    EXPECT_TRUE(assertions.reported("i != _programs.end()"));
}

TEST_F(EmailProgramDatabaseImplTest, ADuplicateKeyInTheFileIsReportedAndKept) {
    // The second key differs only in case, so once lower-cased it collides with the first. add
    // reports this but appends the record anyway.
    files.put(kPath, record("mpop", "one") + record("MPOP", "two"));
    const EmailProgramDatabaseImpl database = open();
    EXPECT_TRUE(assertions.reported("i == _programs.end()"));
    EXPECT_EQ(keysOf(database), (std::vector<std::string>{"mpop", "mpop"}));
}

TEST_F(EmailProgramDatabaseImplTest, ACorruptFileRaisesTheReadersText) {
    const std::string prefix = record("mpop", "mpop");
    // Each case follows one valid record. 'length cut' has three bytes of a four-byte length, and
    // 'key without name' has a key with no name record after it. 'length past the end' gives a
    // length of nine with four bytes left, and the last case is the length the test calls
    // negative. The first two fail while reading a length, the last two while reading the string.
    const struct {
        const char* what;
        std::string bytes;
        const char* text;
    } cases[] = {
        {"length cut", prefix + std::string("\x04\x00\x00", 3),
         util::database::DatabaseReader::kPrimitiveText},
        {"key without name", prefix + std::string("\x04\x00\x00\x00", 4) + "mutt",
         util::database::DatabaseReader::kPrimitiveText},
        {"length past the end", prefix + std::string("\x09\x00\x00\x00", 4) + "mutt",
         util::database::DatabaseReader::kStringText},
        {"negative length", std::string("\xff\xff\xff\xff", 4) + "x",
         util::database::DatabaseReader::kStringText},
    };
    for (const auto& c : cases) {
        files.put(kPath, c.bytes);
        try {
            // Opening is enough to fail, since the constructor loads the file.
            open();
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const exceptions::DatabaseReaderException& failure) {
            EXPECT_STREQ(failure.what(), c.text) << c.what;
        }
    }
}

TEST_F(EmailProgramDatabaseImplTest, FileFailuresPassThrough) {
    files.put(kPath, record("mpop", "mpop"));
    // The memory file system fails access to this path, so the loader's exception surfaces from
    // the constructor.
    files.failingPaths.insert(kPath);
    EXPECT_THROW(open(), exceptions::LoadFileException);

    // With the file gone, opening skips the load, so the failing path only shows up when save()
    // writes.
    files.files.clear();
    EmailProgramDatabaseImpl database = open();
    database.add("mpop", "mpop");
    EXPECT_THROW(database.save(), exceptions::SaveFileException);
}

}  // namespace
}  // namespace brindle::yarrowspam
