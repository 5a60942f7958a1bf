/*
 * Tests ProtectedProcesses against a proc folder built by hand in a temporary directory, so its
 * stat and maps files hold known text. A process counts as contained only when add saw it and its
 * stat still shows the start time recorded then. runsHook matches the hook library only as the
 * last path element of a mapping line.
 */
#include "interceptor/ProtectedProcesses.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/TempFolder.h"

namespace interceptor {
namespace {

TEST(ProtectedProcessesTest, KnowsAProcessByIdAndStartTime) {
    testsupport::TempFolder proc;
    const auto writeStat = [&](const char* startTime) {
        std::filesystem::create_directories(proc.path() / "77");
        // The command name may hold blanks and parentheses.
        std::ofstream(proc.file("77/stat"))
            << "77 (odd) name)) S 1 77 77 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 " << startTime
            << " 1000 100 18446744073709551615\n";
    };
    ProtectedProcesses processes(proc.path().string());
    writeStat("5000");
    // The process exists but was never added, so its id alone does not count.
    EXPECT_FALSE(processes.contains(77));
    processes.add(77, "proxy");
    EXPECT_TRUE(processes.contains(77));
    // The id taken by a later process.
    writeStat("9000");
    // The entry still holds start time 5000, which no longer matches 9000.
    EXPECT_FALSE(processes.contains(77));
    std::filesystem::remove_all(proc.path() / "77");
    EXPECT_FALSE(processes.contains(77));
    EXPECT_EQ(processes.startTime(77), std::nullopt);
}

TEST(ProtectedProcessesTest, TellsAProcessThatRunsWithTheHookByItsMappings) {
    testsupport::TempFolder proc;
    std::filesystem::create_directories(proc.path() / "5");
    std::filesystem::create_directories(proc.path() / "6");
    const char* common = "7f00-7f10 r-xp 00000000 08:01 42 /usr/lib/x86_64-linux-gnu/libc.so.6\n";
    std::ofstream(proc.file("5/maps"))
        << common << "7f20-7f30 r-xp 00000000 08:01 43 /opt/my programs/yarrow-hook.so\n";
    std::ofstream(proc.file("6/maps"))
        << common << "7f20-7f30 r-xp 00000000 08:01 44 /opt/yarrow-hook.so.old\n";
    const ProtectedProcesses processes(proc.path().string());
    EXPECT_TRUE(processes.runsHook(5));
    // This line ends in yarrow-hook.so.old, so its end is not /yarrow-hook.so.
    EXPECT_FALSE(processes.runsHook(6));
    EXPECT_FALSE(processes.runsHook(7));  // no such process
}

}  // namespace
}  // namespace interceptor
