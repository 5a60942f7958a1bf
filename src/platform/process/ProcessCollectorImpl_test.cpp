/*
 * Tests ProcessCollectorImpl against scripted fakes. ScriptedOpenProcess records each open call's
 * id and access, throws the errno codes queued for that id, then succeeds with a /dev/null
 * descriptor. MappedProcessName answers paths from a map. The tests cover record order and the
 * skip of id 0, and the single retry without memory read on EACCES or EPERM. They also cover the
 * rights chosen for newer releases, and that a failed path lookup still closes the opened handle.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/info/OsInfoImpl.h"
#include "platform/process/OpenProcessException.h"
#include "platform/process/ProcessCollectorImpl.h"
#include "support/exceptions/Exceptions.h"

namespace windows::process {
namespace {

// Reports a Vista release so that _open picks kQueryLimitedInformation.
class VistaOsInfo : public info::OsInfoImpl {
  public:
    bool isWindowsVista() const override { return true; }
};

/// Opens /dev/null as the handle of every process, after failing with the codes queued for its id.
class ScriptedOpenProcess : public OpenProcess {
  public:
    ProcessHandle open(std::uint32_t processId, bool inherit, std::uint32_t desiredAccess) override {
        calls.push_back({processId, desiredAccess});
        EXPECT_FALSE(inherit);
        // operator[] inserts an empty queue for ids with no scripted failures, so those ids open
        // at once.
        std::deque<int>& codes = failures[processId];
        if (!codes.empty()) {
            const int code = codes.front();
            codes.pop_front();
            throw exceptions::OpenProcessException("open failed " + std::to_string(code), code);
        }
        // The descriptor is kept so that a test can check afterwards that the handle closed it.
        lastDescriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        return ProcessHandle(lastDescriptor, processId);
    }

    struct Call {
        std::uint32_t processId;
        std::uint32_t access;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
    std::map<std::uint32_t, std::deque<int>> failures;
    int lastDescriptor = -1;
};

/// Answers the path given for the handle's process id; ids without a path fail.
class MappedProcessName : public ProcessName {
  public:
    std::string fullPath(const ProcessHandle& process) override {
        EXPECT_FALSE(process.isNull());
        const auto path = paths.find(process.processId());
        if (path == paths.end()) {
            throw exceptions::ProcessNameException("no path for " + std::to_string(process.processId()));
        }
        return path->second;
    }
    std::map<std::uint32_t, std::string> paths;
};

class ProcessCollectorImplTest : public testing::Test {
  protected:
    // Builds a fresh collector per call but shares the fixture's opener and names, so opener.calls
    // accumulates across collects within one test.
    std::vector<ProcessRecord> collect(const info::OsInfo& system, const std::vector<std::uint32_t>& ids) {
        std::vector<ProcessRecord> records;
        ProcessCollectorImpl collector(system, opener, names, records);
        for (const std::uint32_t id : ids) {
            EXPECT_TRUE(collector.onProcess(id));
        }
        return records;
    }

    info::OsInfoImpl osInfo;
    ScriptedOpenProcess opener;
    MappedProcessName names;
};

TEST_F(ProcessCollectorImplTest, RecordsEveryProcessButIdZeroInOrder) {
    names.paths = {{4, "/usr/bin/four"}, {8, "/usr/lib/thunderbird/thunderbird"}, {1, "/sbin/init"}};
    // Both zeros are dropped, leaving three records in the order the ids were given.
    const std::vector<ProcessRecord> records = collect(osInfo, {0, 4, 8, 1, 0});
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].processId, 4u);
    EXPECT_EQ(records[0].imagePath, "/usr/bin/four");
    EXPECT_EQ(records[1].imagePath, "/usr/lib/thunderbird/thunderbird");
    EXPECT_EQ(records[2].processId, 1u);
    for (const ProcessRecord& record : records) {
        EXPECT_FALSE(record.failed);
        EXPECT_EQ(record.error, "");
    }
    std::vector<ProcessRecord> unused;
    EXPECT_EQ(ProcessCollectorImpl(osInfo, opener, names, unused).skippedProcessId(), 0u);
}

TEST_F(ProcessCollectorImplTest, RetriesAccessDeniedWithoutMemoryReadOnce) {
    names.paths = {{10, "/usr/bin/a"}, {11, "/usr/bin/b"}, {12, "/usr/bin/c"}, {13, "/usr/bin/d"}};
    // Id 10 fails once with EACCES and succeeds on the retry, and 11 is denied twice so the
    // retry's failure is reported. 12 and 13 fail with codes that are not access-denied and get no
    // retry.
    opener.failures = {{10, {EACCES}}, {11, {EPERM, EACCES}}, {12, {ENOENT}}, {13, {ESRCH}}};
    const std::vector<ProcessRecord> records = collect(osInfo, {10, 11, 12, 13});
    ASSERT_EQ(records.size(), 4u);

    EXPECT_FALSE(records[0].failed);
    EXPECT_EQ(records[0].imagePath, "/usr/bin/a");
    // 0x410 is kQueryInformation | kVirtualMemoryRead, and 0x400 is the retry without memory read.
    const std::vector<ScriptedOpenProcess::Call> expected = {{10, 0x410}, {10, 0x400}, {11, 0x410},
                                                             {11, 0x400}, {12, 0x410}, {13, 0x410}};
    EXPECT_EQ(opener.calls, expected);

    // Each text is kOpenFailedText followed by the fake's message. Id 11 reports its second code,
    // EACCES (13 on Linux), not its first.
    const struct {
        std::size_t record;
        const char* error;
    } failures[] = {
        {1, "OpenProcess failed while collecting modules. open failed 13"},
        {2, "OpenProcess failed while collecting modules. open failed 2"},
        {3, "OpenProcess failed while collecting modules. open failed 3"},
    };
    for (const auto& failure : failures) {
        EXPECT_TRUE(records[failure.record].failed);
        EXPECT_EQ(records[failure.record].imagePath, "");
        EXPECT_EQ(records[failure.record].error, failure.error);
    }
}

TEST_F(ProcessCollectorImplTest, AsksLimitedRightsOnNewerReleases) {
    names.paths = {{5, "/usr/bin/e"}};
    opener.failures = {{5, {EACCES}}};
    const VistaOsInfo vista;
    collect(vista, {5});
    // 0x1010 is kQueryLimitedInformation | kVirtualMemoryRead, and 0x1000 is the retry without
    // memory read.
    const std::vector<ScriptedOpenProcess::Call> expected = {{5, 0x1010}, {5, 0x1000}};
    EXPECT_EQ(opener.calls, expected);
}

TEST_F(ProcessCollectorImplTest, UnreadablePathFailsTheRecordAndClosesTheHandle) {
    // Id 77 has no path, so fullPath throws after the open has already succeeded.
    const std::vector<ProcessRecord> records = collect(osInfo, {77});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].failed);
    EXPECT_EQ(records[0].error, "no path for 77");
    errno = 0;
    // F_GETFD fails with EBADF when the handle's destructor closed the descriptor while the
    // exception unwound.
    EXPECT_EQ(::fcntl(opener.lastDescriptor, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace windows::process
