/*
 * Tests OsInfoImpl against the running system and against prepared text. The release tests and the
 * service pack are checked for fixed values. name is checked with an os-release file placed after
 * a missing path, and with a missing path alone. The static parsers are driven by tables of inputs
 * and expected outputs. The live version and 64-bit answers are compared with what uname() and the
 * same parsers give on this machine.
 */
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <fstream>
#include <string>

#include "platform/info/OsInfoImpl.h"
#include "support/TempFolder.h"

namespace windows::info {
namespace {

// Reads uname directly, so the expectations follow whatever kernel runs the test.
struct utsname thisSystem() {
    struct utsname system {};
    EXPECT_EQ(uname(&system), 0);
    return system;
}

TEST(OsInfoImplTest, PassesTheFamilyCheckAndNoReleaseTest) {
    const OsInfoImpl info;
    EXPECT_TRUE(info.isNt());
    const bool releases[] = {info.isWindows95(),    info.isWindows98(),   info.isWindowsMe(),
                             info.isNt3(),          info.isNt4(),         info.isNt5(),
                             info.isWindows2000(),  info.isWindowsXp(),   info.isWindows2003(),
                             info.isWindowsVista(), info.isWindows2008(), info.isWindows7()};
    for (const bool release : releases) {
        EXPECT_FALSE(release);
    }
    // The outputs are seeded with 7, so the test proves that servicePack overwrites both.
    unsigned major = 7;
    unsigned minor = 7;
    info.servicePack(major, minor);
    EXPECT_EQ(major, 0u);
    EXPECT_EQ(minor, 0u);
    EXPECT_EQ(info.servicePackText(), "");
}

TEST(OsInfoImplTest, NamesKernelAndDistribution) {
    testsupport::TempFolder folder;
    const std::string osRelease = folder.file("os-release");
    std::ofstream(osRelease)
        << "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n";
    const std::string release = thisSystem().release;

    // The missing first path shows the lookup falling through to the next file.
    EXPECT_EQ(OsInfoImpl({folder.file("missing"), osRelease}).name(),
              "Linux " + release + " (Debian GNU/Linux 12 (bookworm))");
    // With no readable os-release file, the parenthesised distribution is left out.
    EXPECT_EQ(OsInfoImpl({folder.file("missing")}).name(), "Linux " + release);
}

TEST(OsInfoImplTest, ReadsPrettyNameInEveryQuoting) {
    // The cases cover double quotes, single quotes, a bare value, escapes with a CRLF line end, a
    // key that only ends in PRETTY_NAME=, and empty text.
    const struct {
        const char* text;
        const char* prettyName;
    } cases[] = {
        {"PRETTY_NAME=\"Fedora Linux 40 (Workstation Edition)\"\n", "Fedora Linux 40 (Workstation Edition)"},
        {"PRETTY_NAME='Arch Linux'\n", "Arch Linux"},
        {"PRETTY_NAME=Gentoo\n", "Gentoo"},
        {"PRETTY_NAME=\"Say \\\"hi\\\" \\$HOME\"\r\n", "Say \"hi\" $HOME"},
        {"NAME=x\nXPRETTY_NAME=\"no\"\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OsInfoImpl::prettyNameOf(c.text), c.prettyName) << c.text;
    }
}

TEST(OsInfoImplTest, TakesVersionFromTheKernelRelease) {
    const struct {
        const char* release;
        unsigned major;
        unsigned minor;
    } cases[] = {{"6.8.0-45-generic", 6, 8}, {"5.15", 5, 15}, {"4", 4, 0}, {"", 0, 0}, {"x.y", 0, 0}};
    for (const auto& c : cases) {
        // The outputs start at 99, so each case also proves the reset. "4" has no dot and keeps
        // minor 0; "x.y" has no leading digits and gives 0.0.
        unsigned major = 99;
        unsigned minor = 99;
        OsInfoImpl::kernelVersionOf(c.release, major, minor);
        EXPECT_EQ(major, c.major) << c.release;
        EXPECT_EQ(minor, c.minor) << c.release;
    }
    unsigned major = 0;
    unsigned minor = 0;
    OsInfoImpl::kernelVersionOf(thisSystem().release, major, minor);
    const OsInfoImpl info;
    EXPECT_EQ(info.majorVersion(), major);
    EXPECT_EQ(info.minorVersion(), minor);
    EXPECT_EQ(shortOsName(info), "Linux " + std::to_string(major) + "." + std::to_string(minor));
}

TEST(OsInfoImplTest, TellsA64BitSystem) {
    EXPECT_TRUE(OsInfoImpl::is64BitMachine("x86_64"));
    EXPECT_TRUE(OsInfoImpl::is64BitMachine("aarch64"));
    EXPECT_FALSE(OsInfoImpl::is64BitMachine("i686"));
    EXPECT_FALSE(OsInfoImpl::is64BitMachine("armv7l"));
    // "x86_64x" shows that the match is exact, not a prefix.
    EXPECT_FALSE(OsInfoImpl::is64BitMachine("x86_64x"));
    EXPECT_EQ(OsInfoImpl().isNative64(), OsInfoImpl::is64BitMachine(thisSystem().machine));
}

}  // namespace
}  // namespace windows::info
