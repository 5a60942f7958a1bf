// Discovery against the real /proc: this test process, children it starts, and processes it may not read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/info/OsInfoImpl.h"
#include "platform/process/OpenProcessException.h"
#include "platform/process/OpenProcessImpl.h"
#include "platform/process/ProcessCollectorImpl.h"
#include "platform/process/ProcessEnumeratorImpl.h"
#include "platform/process/ProcessNameImpl.h"
#include "support/TempFolder.h"
#include "support/exceptions/Exceptions.h"
#include "support/exceptions/SystemErrorText.h"

extern char** environ;

namespace windows::process {
namespace {

namespace fs = std::filesystem;

/// A child process running `program` until the test ends.
class Child {
  public:
    // The default argument 600 keeps /bin/sleep alive for ten minutes, longer than any test here
    // runs.
    explicit Child(const std::string& program, const char* argument = "600") {
        char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument), nullptr};
        EXPECT_EQ(::posix_spawn(&_pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    }
    ~Child() { stop(); }
    // Kills and then reaps the child, so its /proc folder is gone afterwards. Resetting _pid makes
    // a second call, such as the destructor's after an explicit stop, do nothing.
    void stop() {
        if (_pid > 0) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
            _pid = 0;
        }
    }
    std::uint32_t id() const { return static_cast<std::uint32_t>(_pid); }

  private:
    pid_t _pid = 0;
};

class ProcessDiscoveryTest : public testing::Test {
  protected:
    // Runs the real enumerator over /proc with a fresh collector, so each listed process except id
    // 0 gets a record.
    std::vector<ProcessRecord> collectAll() {
        std::vector<ProcessRecord> records;
        ProcessCollectorImpl collector(osInfo, opener, names, records);
        enumerator.enumerate(collector);
        return records;
    }
    // Calls onProcess directly for one id. A default record is returned when none was added, so
    // the test fails on its checks instead of indexing an empty vector.
    ProcessRecord collectOne(std::uint32_t processId) {
        std::vector<ProcessRecord> records;
        ProcessCollectorImpl(osInfo, opener, names, records).onProcess(processId);
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? ProcessRecord{} : records[0];
    }
    static const ProcessRecord* find(const std::vector<ProcessRecord>& records, std::uint32_t processId) {
        const auto record = std::find_if(records.begin(), records.end(),
                                         [&](const ProcessRecord& r) { return r.processId == processId; });
        return record == records.end() ? nullptr : &*record;
    }

    info::OsInfoImpl osInfo;
    ProcessEnumeratorImpl enumerator;
    OpenProcessImpl opener;
    // osInfo is declared earlier, so it is constructed before names uses it.
    ProcessNameImpl names{osInfo};
};

TEST_F(ProcessDiscoveryTest, FindsThisProcessAndAChildWithTheirExecutables) {
    Child sleeper("/bin/sleep");
    const std::vector<ProcessRecord> records = collectAll();

    const ProcessRecord* self = find(records, static_cast<std::uint32_t>(::getpid()));
    ASSERT_NE(self, nullptr);
    EXPECT_FALSE(self->failed) << self->error;
    // The expected path is read from this process's own exe link in /proc.
    EXPECT_EQ(self->imagePath, fs::read_symlink("/proc/self/exe").string());

    const ProcessRecord* child = find(records, sleeper.id());
    ASSERT_NE(child, nullptr);
    EXPECT_FALSE(child->failed) << child->error;
    // canonical resolves any symbolic links in /bin/sleep, because the recorded path is the
    // resolved executable.
    EXPECT_EQ(child->imagePath, fs::canonical("/bin/sleep").string());

    EXPECT_EQ(find(records, 0), nullptr);
    // In every record, failure, a non-empty error and an empty path go together.
    for (const ProcessRecord& record : records) {
        EXPECT_EQ(record.failed, !record.error.empty());
        EXPECT_EQ(record.failed, record.imagePath.empty());
    }
}

TEST_F(ProcessDiscoveryTest, AProgramWhoseFileWasDeletedKeepsItsPath) {
    testsupport::TempFolder folder;
    const std::string program = folder.file("claws-mail");
    fs::copy_file("/bin/sleep", program);
    Child client(program);
    // The executable is deleted while the child still runs. The expected path carries no '
    // (deleted)' mark.
    fs::remove(program);
    const ProcessRecord record = collectOne(client.id());
    EXPECT_FALSE(record.failed) << record.error;
    EXPECT_EQ(record.imagePath, program);
}

TEST_F(ProcessDiscoveryTest, AnEndedProcessGivesAFailedRecord) {
    Child ended("/bin/true");
    const std::uint32_t id = ended.id();
    // Stopping reaps the child, so its /proc folder no longer exists and the open fails with
    // ENOENT.
    ended.stop();
    const ProcessRecord record = collectOne(id);
    EXPECT_TRUE(record.failed);
    // desiredAccess 1040 is 0x410 in decimal. The fixture's OsInfoImpl is expected to choose
    // kQueryInformation | kVirtualMemoryRead, and ENOENT is not retried.
    EXPECT_EQ(record.error, std::string(ProcessCollectorImpl::kOpenFailedText) +
                                OpenProcessImpl::kFailedText + "processId: " + std::to_string(id) +
                                ". \ninherit: 0. \ndesiredAccess: 1040. \n" +
                                exceptions::systemErrorText(ENOENT));
}

TEST_F(ProcessDiscoveryTest, AHandleStopsReadingWhenItsProcessEnds) {
    Child sleeper("/bin/sleep");
    // OpenProcessImpl only records 0x410; the handle is the child's /proc folder descriptor.
    const ProcessHandle handle = opener.open(sleeper.id(), false, 0x410);
    EXPECT_EQ(names.fullPath(handle), fs::canonical("/bin/sleep").string());
    // After the child ends and is reaped, the same handle must fail rather than read whatever
    // process later takes the id.
    sleeper.stop();
    try {
        names.fullPath(handle);
        FAIL() << "read the path of an ended process";
    } catch (const exceptions::ProcessNameException& failure) {
        EXPECT_TRUE(std::string(failure.what())
                        .starts_with(ProcessNameImpl::kModuleFailedText + std::string("Process Handle: 0x")))
            << failure.what();
    }
}

TEST_F(ProcessDiscoveryTest, AnotherUsersProcessGivesAFailedRecordAndTheWalkGoesOn) {
    // Without root, reading init's executable (id 1) is expected to be denied, so that record
    // fails.
    if (::geteuid() != 0) {
        const ProcessRecord init = collectOne(1);
        EXPECT_TRUE(init.failed);
        return;
    }
    // Root reads every process: look at this one from a child that gave up root.
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const std::uint32_t parent = static_cast<std::uint32_t>(::getpid());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(channel[0]);
        // setgid comes before setuid because after giving up root the process could no longer
        // change its group. Exit code 2 marks this step failing.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        std::vector<ProcessRecord> records;
        ProcessCollectorImpl collector(osInfo, opener, names, records);
        // The parent, still root, is another user's process, so its record should fail. The
        // child's own record should succeed.
        collector.onProcess(parent);
        collector.onProcess(static_cast<std::uint32_t>(::getpid()));
        // The report is count|first failed|first error|second failed, so success reads
        // 2|1|<text>|0.
        const std::string report = std::to_string(records.size()) + "|" + std::to_string(records[0].failed) +
                                   "|" + records[0].error + "|" + std::to_string(records[1].failed);
        const ssize_t written = ::write(channel[1], report.data(), report.size());
        ::_exit(written == static_cast<ssize_t>(report.size()) ? 0 : 3);
    }
    ::close(channel[1]);
    std::string report;
    char buffer[4096];
    // Reads until end of file, which comes once the child exits, because the parent has closed its
    // own write end.
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Exit status 0 means the child gave up root and wrote its whole report.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The failure comes from reading the path, not from opening, since the /proc folder opens for
    // any process. The text ends with the EACCES text.
    EXPECT_TRUE(
        report.starts_with("2|1|_getModuleFileNameEx failed while trying to get a process full path. "
                           "Process Handle: 0x"))
        << report;
    EXPECT_TRUE(report.ends_with(exceptions::systemErrorText(EACCES) + "|0")) << report;
}

TEST(ProcessEnumeratorImplTest, ListsTheDecimalFoldersAndStopsWhenAsked) {
    testsupport::TempFolder proc;
    // Only 1, 22 and 4294967295 are ids. Names with letters are skipped, and 4294967296 is one
    // past the 32-bit range.
    for (const char* name : {"1", "22", "self", "abc", "4294967295", "4294967296", "12x"}) {
        fs::create_directory(proc.path() / name);
    }
    struct Recorder : ProcessEnumeratorCallback {
        bool onProcess(std::uint32_t processId) override {
            ids.push_back(processId);
            return ids.size() < limit;
        }
        std::vector<std::uint32_t> ids;
        std::size_t limit = 100;
    };
    ProcessEnumeratorImpl enumerator(proc.path().string());
    Recorder all;
    enumerator.enumerate(all);
    // Sorted because the ids come in the folder's own listing order.
    std::sort(all.ids.begin(), all.ids.end());
    EXPECT_EQ(all.ids, (std::vector<std::uint32_t>{1, 22, 4294967295u}));

    Recorder first;
    // A callback that answers false after its first id ends the enumeration there.
    first.limit = 1;
    enumerator.enumerate(first);
    EXPECT_EQ(first.ids.size(), 1u);
}

TEST(ProcessEnumeratorImplTest, AnUnreadableListRaisesWithTheSystemsCode) {
    testsupport::TempFolder folder;
    // The root folder does not exist, so opendir fails with ENOENT before any callback runs.
    ProcessEnumeratorImpl enumerator(folder.file("missing"));
    struct Never : ProcessEnumeratorCallback {
        bool onProcess(std::uint32_t) override { return true; }
    } callback;
    try {
        enumerator.enumerate(callback);
        FAIL() << "no exception";
    } catch (const exceptions::ProcessEnumeratorException& failure) {
        EXPECT_EQ(failure.errorCode(), ENOENT);
        EXPECT_EQ(std::string(failure.what()),
                  ProcessEnumeratorImpl::kEnumerateErrorText + exceptions::systemErrorText(ENOENT));
    }
}

TEST(OpenProcessImplTest, AMissingProcessRaisesWithItsCodeAndArguments) {
    OpenProcessImpl opener;
    try {
        // 4000000000 fits 32 bits but lies above the ids Linux hands out, so the folder is
        // missing. inherit prints as 1, and 0x1010 prints as 4112.
        opener.open(4000000000u, true, 0x1010);
        FAIL() << "no exception";
    } catch (const exceptions::OpenProcessException& failure) {
        EXPECT_EQ(failure.errorCode(), ENOENT);
        EXPECT_EQ(std::string(failure.what()), OpenProcessImpl::kFailedText +
                                                   std::string("processId: 4000000000. \ninherit: 1. \n"
                                                               "desiredAccess: 4112. \n") +
                                                   exceptions::systemErrorText(ENOENT));
    }
}

// Only a trailing ' (deleted)' after a non-empty path is removed. The mark in the middle of a name
// stays, and a string that is only the mark is left as it is.
TEST(ProcessNameImplTest, RemovesOnlyTheDeletedMark) {
    const struct {
        const char* kernel;
        const char* path;
    } cases[] = {
        {"/usr/lib/thunderbird/thunderbird (deleted)", "/usr/lib/thunderbird/thunderbird"},
        {"/usr/bin/mpop", "/usr/bin/mpop"},
        {"/opt/odd (deleted) name", "/opt/odd (deleted) name"},
        {" (deleted)", " (deleted)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProcessNameImpl::normalise(c.kernel), c.path);
    }
}

}  // namespace
}  // namespace windows::process
