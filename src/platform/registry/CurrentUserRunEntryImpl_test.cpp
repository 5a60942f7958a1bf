// The autostart entry over real folders: written once, rewritten when the program moved or the entry was
// switched off, removed quietly when absent, and the registry's failure kinds and texts naming the
// autostart folder or file.

#include "platform/registry/CurrentUserRunEntryImpl.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/registry/RegistryKeyImpl.h"
#include "platform/registry/RegistryReaderImpl.h"
#include "platform/registry/RegistryWriterImpl.h"
#include "support/TempFolder.h"
#include "support/exceptions/Exceptions.h"
#include "support/exceptions/SystemErrorText.h"

namespace windows::registry {
namespace {

namespace fs = std::filesystem;

// gtest builds a new fixture for each test, so each test works in its own temporary config home.
class CurrentUserRunEntryTest : public ::testing::Test {
  protected:
    CurrentUserRunEntryImpl entry(const std::string& executable = "/opt/yarrow/yarrowspamfilter") {
        return CurrentUserRunEntryImpl(configHome, "yarrowspamfilter", executable, "-minimized");
    }
    std::string text() const {
        std::ifstream in(file);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // The inode tells a rewritten file from an untouched one; 0 means the file is missing.
    ino_t inode() const {
        struct stat status {};
        return ::stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
    }
    // Writes an entry file directly, bypassing the writer, to set up states that create would not
    // write itself.
    void write(const std::string& content) const {
        fs::create_directories(folder);
        std::ofstream(file) << content;
    }

    testsupport::TempFolder temp;
    const std::string configHome = temp.file("config");
    const std::string folder = configHome + "/autostart";
    const std::string file = folder + "/yarrowspamfilter.desktop";
};

TEST_F(CurrentUserRunEntryTest, CreateWritesTheEntryOnceAndRewritesItWhenTheProgramMoved) {
    entry().create();
    // These are the five lines the writer emits: the executable in double quotes, then a blank and
    // the arguments.
    EXPECT_EQ(text(),
              "[Desktop Entry]\nType=Application\nName=yarrowspamfilter\n"
              "Exec=\"/opt/yarrow/yarrowspamfilter\" -minimized\nX-GNOME-Autostart-enabled=true\n");
    EXPECT_EQ(entry().path(), file);
    // _create makes each missing folder with mode 0700.
    EXPECT_EQ(fs::status(configHome).permissions() & fs::perms::all, fs::perms::owner_all)
        << "the folders made on the way are the user's own";
    const ino_t first = inode();
    entry().create();
    // _holdsData finds the same Exec command, so create returns before opening the folder for
    // writing.
    EXPECT_EQ(inode(), first) << "the same entry is not written again";
    entry("/usr/local/lib/yarrowspamfilter/yarrowspamfilter").create();
    // A changed path makes the stored command differ, so the file is replaced and gets a new
    // inode.
    EXPECT_NE(inode(), first);
    EXPECT_NE(text().find("Exec=\"/usr/local/lib/yarrowspamfilter/yarrowspamfilter\" -minimized\n"),
              std::string::npos);
    // The folder holds exactly one entry, the desktop file.
    EXPECT_TRUE(fs::directory_iterator(folder)->path() == file &&
                ++fs::directory_iterator(folder) == fs::directory_iterator())
        << "no temporary file is left";
}

TEST_F(CurrentUserRunEntryTest, AnEntrySwitchedOffOrHiddenIsWrittenAgain) {
    // Either key makes parse return false, so read reports a missing value and create writes the
    // entry anew.
    for (const char* off : {"X-GNOME-Autostart-enabled=false\n", "Hidden=true\n"}) {
        write("[Desktop Entry]\nType=Application\nExec=\"/opt/yarrow/yarrowspamfilter\" -minimized\n" +
              std::string(off));
        entry().create();
        EXPECT_EQ(text().find(off), std::string::npos) << off;
        EXPECT_NE(text().find("X-GNOME-Autostart-enabled=true"), std::string::npos) << off;
    }
}

TEST_F(CurrentUserRunEntryTest, ThePathIsQuotedForTheExecLine) {
    // Each pair is an executable and the Exec line expected in the file. Each backslash that
    // commandLine adds appears doubled once more, and a newline is written as a backslash and "n".
    const std::pair<const char*, const char*> cases[] = {
        {"/a b/p", "Exec=\"/a b/p\" -minimized\n"},
        {"/a\"b/p", "Exec=\"/a\\\\\"b/p\" -minimized\n"},
        {"/a$b`c/p", "Exec=\"/a\\\\$b\\\\`c/p\" -minimized\n"},
        {"/a\\b/p", "Exec=\"/a\\\\\\\\b/p\" -minimized\n"},
        {"/100%/p", "Exec=\"/100%%/p\" -minimized\n"},
        {"/a\nName=x/p", "Exec=\"/a\\nName=x/p\" -minimized\n"},
    };
    for (const auto& [executable, exec] : cases) {
        const std::string content = RegistryWriterImpl::entryText(
            "yarrowspamfilter", CurrentUserRunEntryImpl::commandLine(executable, "-minimized"));
        EXPECT_NE(content.find(exec), std::string::npos) << content;
        // Five line ends mean the newline in the last case did not start a key of its own, such as
        // a second Name.
        EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 5) << content;
        // Read back, the entry holds the same command: creating it again changes nothing.
        RegistryData data;
        ASSERT_TRUE(RegistryReaderImpl::parse(content, data));
        // parse unescapes the Exec value and gives back exactly what commandLine built, so
        // _holdsData would see equal data.
        EXPECT_EQ(data.getString(), CurrentUserRunEntryImpl::commandLine(executable, "-minimized"));
    }
}

TEST_F(CurrentUserRunEntryTest, RemoveDeletesTheEntryAndIgnoresAMissingOneOrAMissingFolder) {
    // Opening the missing folder raises RegistryKeyNotFoundException, which remove catches before
    // any folder is made.
    entry().remove();
    EXPECT_FALSE(fs::exists(configHome)) << "nothing is made to remove nothing";
    fs::create_directories(folder);
    // The folder exists but the file does not, so exists reports false and remove returns.
    entry().remove();
    entry().create();
    entry().remove();
    EXPECT_FALSE(fs::exists(file));
    // Only the entry file is deleted; the autostart folder stays.
    EXPECT_TRUE(fs::exists(folder));
}

TEST_F(CurrentUserRunEntryTest, FailuresRaiseTheRegistryKindsNamingTheFolderOrTheFile) {
    // A file of that name that is not a desktop entry: the value is not a string.
    write(
        std::string("\x7f"
                    "ELF\0\0binary",
                    11));
    // The zero bytes make read return binary data, so the getString in _holdsData raises before
    // anything is written.
    EXPECT_THROW(
        try { entry().create(); } catch (const exceptions::RegistryUnexpectedTypeException& e) {
            EXPECT_STREQ(e.what(), "Tried to get registry string data from a non string type.");
            throw;
        },
        exceptions::RegistryUnexpectedTypeException);
    write("[Desktop Entry]\nType=Application\nName=other\n");
    // A desktop entry without an Exec key also parses as binary, so the same exception kind is
    // raised.
    EXPECT_THROW(entry().create(), exceptions::RegistryUnexpectedTypeException) << "no Exec command";
    fs::remove_all(configHome);

    // A file where the autostart folder belongs: the folder cannot be created.
    fs::create_directories(configHome);
    // _holdsData treats ENOTDIR as a missing key. _create then ignores the EEXIST from mkdir, and
    // stat finds a non-folder, which raises kCreateFailed with ENOTDIR.
    std::ofstream(folder) << "not a folder";
    try {
        entry().create();
        ADD_FAILURE() << "created over a file";
    } catch (const exceptions::RegistryExceptionImpl& e) {
        EXPECT_EQ(e.what(), "Error when creating a registry key. Key: '" + folder + "'.\n\n" +
                                exceptions::systemErrorText(ENOTDIR));
    }
    // remove treats the same ENOTDIR as a missing key and returns quietly.
    EXPECT_NO_THROW(entry().remove()) << "no folder: no entry to remove";

    // Without a config home there is no folder to write in.
    try {
        // The empty config home gives a relative folder, which _create rejects with ENOENT.
        CurrentUserRunEntryImpl("", "yarrowspamfilter", "/p", "-minimized").create();
        ADD_FAILURE() << "created without a config home";
    } catch (const exceptions::RegistryExceptionImpl& e) {
        // rfind from position 0 can only match at the start, so this checks a prefix.
        EXPECT_EQ(std::string(e.what()).rfind(
                      "Error when creating a registry key. Key: '$XDG_CONFIG_HOME/autostart'.", 0),
                  0u)
            << e.what();
    }

    // Reading and deleting a value that is not there.
    fs::remove(folder);
    // Puts a real folder back where the file stood, for the key opened below.
    fs::create_directories(folder);
    const RegistryKeyImpl key(folder, RegistryKeyImpl::kKeyWrite, RegistryKeyImpl::kOpenExisting);
    try {
        RegistryReaderImpl(key).read("yarrowspamfilter");
        ADD_FAILURE() << "read a missing value";
    } catch (const exceptions::RegistryValueNotFoundException& e) {
        // openat reports ENOENT. Reader messages end in "'" and two line ends with no full stop,
        // unlike key messages.
        EXPECT_EQ(e.what(), "Error when reading a registry value, the value doesn't exist. Entry: '" + file +
                                "'\n\n" + exceptions::systemErrorText(ENOENT));
    }
    try {
        RegistryWriterImpl(key).deleteValue("yarrowspamfilter");
        ADD_FAILURE() << "deleted a missing value";
    } catch (const exceptions::RegistryValueNotFoundException& e) {
        EXPECT_EQ(e.what(), "Error when deleteing the registry value. The value did not exist. Entry: '" +
                                file + "'\n\n" + exceptions::systemErrorText(ENOENT));
    }
    try {
        const RegistryKeyImpl missing(configHome + "/none", RegistryKeyImpl::kKeyRead,
                                      RegistryKeyImpl::kOpenExisting);
        ADD_FAILURE() << "opened a missing key";
    } catch (const exceptions::RegistryKeyNotFoundException& e) {
        // kOpenExisting never creates, so the missing folder gives ENOENT and
        // RegistryKeyNotFoundException.
        EXPECT_EQ(e.what(), "Error when opening a registry key, the key doesn't exist. Key: '" + configHome +
                                "/none'.\n\n" + exceptions::systemErrorText(ENOENT));
    }
}

TEST_F(CurrentUserRunEntryTest, WithoutWriteAccessCreateAndRemoveSayAccessIsDenied) {
    // Root passes the faccessat write check whatever the folder's mode, so a denial cannot be
    // produced.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes to any folder";
    }
    entry().create();
    // The owner may list and enter the folder but cannot change it.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    try {
        // The moved path makes _holdsData report different data, and the write open then fails
        // faccessat with EACCES.
        entry("/moved/yarrowspamfilter").create();
        ADD_FAILURE() << "created without write access";
    } catch (const exceptions::RegistryAccessDeniedException& e) {
        EXPECT_EQ(e.what(), "Error when opening a registry key, access is denied. Key: '" + folder +
                                "'.\n\n" + exceptions::systemErrorText(EACCES));
    }
    // exists only needs read access, so remove reaches the write open and fails there.
    EXPECT_THROW(entry().remove(), exceptions::RegistryAccessDeniedException);
    // Gives write access back so the file inside can be deleted with the temporary folder.
    fs::permissions(folder, fs::perms::owner_all);
}

}  // namespace
}  // namespace windows::registry
