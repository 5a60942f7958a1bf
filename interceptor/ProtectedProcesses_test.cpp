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
    EXPECT_FALSE(processes.contains(77));
    processes.add(77, "proxy");
    EXPECT_TRUE(processes.contains(77));
    // The id taken by a later process.
    writeStat("9000");
    EXPECT_FALSE(processes.contains(77));
    std::filesystem::remove_all(proc.path() / "77");
    EXPECT_FALSE(processes.contains(77));
    EXPECT_EQ(processes.startTime(77), std::nullopt);
}

}  // namespace
}  // namespace interceptor
