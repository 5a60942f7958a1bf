/*
 * Tests DesktopEntry parsing and DesktopEntry::program, then FileVersionImpl against a temporary
 * XDG data tree and PATH. The cases cover lookup by desktop entry, matching through a link with
 * the precedence between entries, and failures without an entry or without a value.
 */
#include "platform/file/FileVersionImpl.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file/DesktopEntry.h"
#include "support/TempFolder.h"
#include "support/exceptions/Exceptions.h"

namespace {

namespace fs = std::filesystem;
using windows::file::DesktopEntry;
using windows::file::FileVersionImpl;

TEST(DesktopEntryTest, ReadsOnlyTheDesktopEntryGroupWithEscapes) {
    const DesktopEntry entry = DesktopEntry::parse(
        "# comment\n[Other]\nName=Wrong\n[Desktop Entry]\r\nName = Mail\\sReader\nName[de]=Post\n"
        "Comment=two\\nlines\nName=Duplicate\nbroken line\n[Desktop Action New]\nExec=other\n");
    EXPECT_EQ(entry.value("Name"), "Mail Reader");
    EXPECT_EQ(entry.value("Name[de]"), "Post");
    EXPECT_EQ(entry.value("Comment"), "two\nlines");
    EXPECT_EQ(entry.value("Exec"), std::nullopt);
}

TEST(DesktopEntryTest, FindsTheProgramOfACommandLine) {
    // Arguments and field codes are dropped, quotes and backslash escapes are resolved, leading
    // env assignments are skipped, and blank input gives an empty program.
    const std::pair<const char*, const char*> cases[] = {
        {"thunderbird %u", "thunderbird"},
        {"/usr/bin/claws-mail --compose %U", "/usr/bin/claws-mail"},
        {"\"/opt/My Mail/mail\" %f", "/opt/My Mail/mail"},
        {"\"/opt/quote\\\"d/run\"", "/opt/quote\"d/run"},
        {"env GDK_BACKEND=x11 LANG=C evolution", "evolution"},
        {"  ", ""},
    };
    for (const auto& [commandLine, program] : cases) {
        EXPECT_EQ(DesktopEntry::program(commandLine), program) << commandLine;
    }
}

// Points the XDG folders and PATH at a temporary tree for one test.
class FileVersionImplTest : public testing::Test {
  protected:
    void SetUp() override {
        // The three variables are saved first, so that TearDown can restore them or unset those
        // that were not set.
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "PATH"}) {
            const char* value = getenv(name);
            _saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        fs::create_directories(folder.file("home/applications/vendor"));
        fs::create_directories(folder.file("system/applications/vendor"));
        fs::create_directories(folder.file("bin"));
        setenv("XDG_DATA_HOME", folder.file("home").c_str(), 1);
        // The missing folder in XDG_DATA_DIRS has to be passed over without failing the search.
        setenv("XDG_DATA_DIRS", (folder.file("missing") + ":" + folder.file("system")).c_str(), 1);
        setenv("PATH", folder.file("bin").c_str(), 1);
        mailer = program("bin/mailer");
    }
    void TearDown() override {
        for (const auto& [name, value] : _saved) {
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        }
    }

    std::string program(const std::string& name) {
        const std::string path = folder.file(name);
        std::ofstream(path) << "#!/bin/sh\n";
        // The program files are made readable, writable and executable by their owner.
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    void entry(const std::string& file, const std::string& body) {
        std::ofstream(folder.file(file)) << "[Desktop Entry]\nType=Application\n" << body;
    }

    template <typename Action>
    std::string failureText(Action action) {
        try {
            action();
        } catch (const exceptions::FileVersionException& e) {
            return e.what();
        }
        return "no failure";
    }

    testsupport::TempFolder folder;
    std::string mailer;

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> _saved;
};

TEST_F(FileVersionImplTest, DescribesAProgramByItsDesktopEntry) {
    entry("system/applications/vendor/mailer.desktop",
          "Name=Mailer\nExec=mailer %u\nX-AppImage-Version=2.5\n");
    FileVersionImpl version(mailer);
    EXPECT_EQ(version.getFileDescription(), "Mailer");
    EXPECT_EQ(version.getProductVersion(), "2.5");
    EXPECT_EQ(version.getValue("Type"), "Application");
}

TEST_F(FileVersionImplTest, MatchesByPathThroughLinksAndHonoursPrecedence) {
    const std::string real = program("real-mail");
    fs::create_symlink(real, folder.file("bin/linked-mail"));
    // Both entries have the desktop file id vendor-linked.desktop; the one under XDG_DATA_HOME,
    // whose Exec gives the real file that the link resolves to, is expected to win.
    entry("system/applications/vendor-linked.desktop", "Name=Overridden\nExec=linked-mail\n");
    entry("home/applications/vendor/linked.desktop", "Name=Mine\nExec=\"" + real + "\" --new\n");
    // Hidden and non-application entries stand for nothing.
    entry("home/applications/a-hidden.desktop", "Name=Hidden\nHidden=true\nExec=" + real + "\n");
    EXPECT_EQ(FileVersionImpl(folder.file("bin/linked-mail")).getFileDescription(), "Mine");
}

TEST_F(FileVersionImplTest, FailsWithoutAnEntryOrAValue) {
    // Without any desktop entry, the constructor raises ENODATA.
    EXPECT_EQ(failureText([&] { FileVersionImpl version(mailer); }),
              FileVersionImpl::kNoVersionText + mailer +
                  "\nReason:System error message: No data available. Error code: 61.");
    const std::string missing = folder.file("bin/missing");
    // A missing file raises stat's ENOENT before any entry is searched for.
    EXPECT_EQ(failureText([&] { FileVersionImpl version(missing); }),
              FileVersionImpl::kNoVersionText + missing +
                  "\nReason:System error message: No such file or directory. Error code: 2.");

    // TryExec names mailer, so this entry is found for it, but it has no X-AppImage-Version, so
    // getProductVersion raises.
    entry("home/applications/mailer.desktop", "Name=Mailer\nTryExec=" + mailer + "\nExec=mailer-wrapper\n");
    FileVersionImpl version(mailer);
    EXPECT_EQ(failureText([&] { version.getProductVersion(); }),
              FileVersionImpl::kNoValueText + std::string("ProductVersion on file ") + mailer +
                  "\nReason: System error message: No data available. Error code: 61.");
}

}  // namespace
