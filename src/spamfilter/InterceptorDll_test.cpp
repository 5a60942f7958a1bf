/*
 * Tests the bridge against a fake library and a fake process table, then against the real library
 * over the real process listing. FakeLibrary exposes its state through static entry points via the
 * current pointer, and FakeProcesses acts as enumerator, opener and name lookup from an in-memory
 * map. Each test edits the map or the fake statuses between refresh calls and checks the return
 * value, the database entries, the recorded library calls and the reporter. The load tests build
 * the bridge from a file name to check loader failures and, when the library is built, a real
 * guard failure.
 */
#include "spamfilter/InterceptorDll.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/info/OsInfoImpl.h"
#include "platform/process/OpenProcessException.h"
#include "platform/process/OpenProcessImpl.h"
#include "platform/process/ProcessEnumeratorImpl.h"
#include "platform/process/ProcessNameImpl.h"
#include "spamfilter/EmailProgramDatabaseImpl.h"
#include "support/MemoryFileSystem.h"
#include "support/RecordingReporter.h"
#include "support/exceptions/Exceptions.h"
#include "support/exceptions/SystemErrorText.h"

namespace brindle::yarrowspam {
namespace {

/// The interceptor library as the bridge sees it: four C entry points over this state.
struct FakeLibrary {
    // Process ids without an entry are guarded with status 0.
    std::map<std::uint32_t, std::int32_t> statuses;  // absent: 0 (guarded)
    // Copied into errno on each call, which lets tests check the system text the bridge captures.
    int errorCode = 0;
    std::optional<std::wstring> lastError;
    enum class Raise { kNothing, kException, kOther } raise = Raise::kNothing;
    std::vector<std::uint32_t> guardCalls;
    std::vector<std::pair<std::uint64_t, std::string>> initializeCalls;
    int deinitializeCalls = 0;

    // C entry points cannot carry an object, so the statics reach the state through this pointer,
    // which exports() sets; the most recent exports() call decides which fake every bridge talks
    // to.
    static FakeLibrary* current;

    static std::int32_t guardProcess(std::uint32_t processId) {
        current->guardCalls.push_back(processId);
        if (current->raise == Raise::kException) {
            throw exceptions::RuntimeException("library fault");
        }
        if (current->raise == Raise::kOther) {
            throw std::runtime_error("library fault");
        }
        // errno is set after the raise checks, so a throwing call leaves it untouched.
        errno = current->errorCode;
        const auto status = current->statuses.find(processId);
        return status == current->statuses.end() ? 0 : status->second;
    }
    static const wchar_t* getLastGuardErrorString() {
        return current->lastError ? current->lastError->c_str() : nullptr;
    }
    static int initialize(std::uint64_t windowHandle, const char* assertionLogPath) {
        current->initializeCalls.emplace_back(windowHandle, assertionLogPath);
        // A fixed answer lets the test check that initialize returns the library's value.
        return 17;
    }
    static void deinitialize() { ++current->deinitializeCalls; }

    InterceptorDllExports exports() {
        current = this;
        return {&guardProcess, &getLastGuardErrorString, &initialize, &deinitialize};
    }
};
FakeLibrary* FakeLibrary::current = nullptr;

/// The running processes: id to executable path; ids in `unreadable` cannot be opened (another
/// user's). Serves as enumerator, opener and name lookup, as /proc does.
class FakeProcesses : public windows::process::ProcessEnumerator,
                      public windows::process::OpenProcess,
                      public windows::process::ProcessName {
  public:
    void enumerate(windows::process::ProcessEnumeratorCallback& callback) override {
        if (failure != 0) {
            // The code is carried by the exception, so refresh can tell a passing shortage from
            // other failures.
            throw exceptions::ProcessEnumeratorImplException("Couldn't enumerate the processes", failure);
        }
        for (const auto& [processId, path] : paths) {
            // Stops early when the callback asks, mirroring the real enumerator's contract.
            if (!callback.onProcess(processId)) {
                return;
            }
        }
    }
    windows::process::ProcessHandle open(std::uint32_t processId, bool, std::uint32_t) override {
        // Unknown ids are refused as well, so opening a process that is no longer listed fails the
        // way an unreadable one does.
        if (unreadable.count(processId) != 0 || paths.count(processId) == 0) {
            throw exceptions::OpenProcessException("denied", EACCES);
        }
        // A real descriptor over /dev/null gives the handle something to own and close; only the
        // id matters for fullPath.
        return windows::process::ProcessHandle(::open("/dev/null", O_RDONLY | O_CLOEXEC), processId);
    }
    std::string fullPath(const windows::process::ProcessHandle& process) override {
        return paths.at(process.processId());
    }

    std::map<std::uint32_t, std::string> paths;
    std::set<std::uint32_t> unreadable;
    int failure = 0;
};

const std::string kThunderbird = "/usr/lib/thunderbird/thunderbird";
const std::string kMpop = "/usr/bin/mpop";

// Rebuilds the full text guardProcess raises, including the closing text and the support address,
// so tests can compare whole strings.
std::string guardErrorText(std::int32_t status, std::uint32_t processId, int code,
                           const std::string& library) {
    return "Nt status code: " + std::to_string(status) + "\nProcess id: " + std::to_string(processId) + "\n" +
           exceptions::systemErrorText(code) + library + InterceptorDll::kClosingText +
           "support@yarrowspamfilter.org";
}

class InterceptorDllTest : public testing::Test {
  protected:
    InterceptorDllTest() {
        database.add("thunderbird", "Mozilla Thunderbird");
        database.add("mpop", "mpop");
        // Two processes whose file names match no database key, so every test starts with
        // unrelated processes running.
        processes.paths = {{1, "/sbin/init"}, {300, "/usr/bin/bash"}};
    }

    const EmailProgram& program(const std::string& key) const { return database.get(key); }

    testsupport::MemoryFileSystem files;
    EmailProgramDatabaseImpl database{"emailprograms.dat", files, files, files};
    FakeProcesses processes;
    windows::info::OsInfoImpl osInfo;
    testsupport::RecordingReporter reporter;
    FakeLibrary library;
    // Declared after library, so exports() has already set current when the bridge is built;
    // destroyed first, so its deinitialize still reaches a live fake.
    InterceptorDll bridge{reporter, library.exports(), database, processes, osInfo, processes, processes};
};

// Non-matching processes produce no library calls, no change and no report.
TEST_F(InterceptorDllTest, WithNoProtectedProgramRunningTheLibraryIsNeverCalled) {
    EXPECT_FALSE(bridge.refresh());
    EXPECT_FALSE(bridge.refresh());
    EXPECT_TRUE(library.guardCalls.empty());
    EXPECT_TRUE(reporter.empty());
}

TEST_F(InterceptorDllTest, AProgramIsProtectedWhileItRuns) {
    processes.paths[501] = kThunderbird;
    EXPECT_TRUE(bridge.refresh());
    EXPECT_TRUE(program("thunderbird").isProtected());
    // The second and third runs find the process already guarded, so the library is called only
    // once and nothing changes.
    EXPECT_FALSE(bridge.refresh());
    EXPECT_FALSE(bridge.refresh());
    EXPECT_EQ(library.guardCalls, (std::vector<std::uint32_t>{501}));

    processes.paths.erase(501);
    EXPECT_TRUE(bridge.refresh());
    EXPECT_FALSE(program("thunderbird").isProtected());
    EXPECT_FALSE(bridge.refresh());
}

TEST_F(InterceptorDllTest, KeysComeFromTheExecutablesFileNameWithoutCase) {
    // Upper case in the path and a space in the folder still give the key; the second path's file
    // name is not exactly a key.
    processes.paths[7] = "/opt/Mail Clients/MPOP";
    processes.paths[8] = "/opt/thunderbird/thunderbird-bin";
    EXPECT_TRUE(bridge.refresh());
    EXPECT_TRUE(program("mpop").isProtected());
    EXPECT_EQ(library.guardCalls, (std::vector<std::uint32_t>{7}));
}

TEST_F(InterceptorDllTest, TwoProcessesOfOneProgramAreGuardedSeparately) {
    processes.paths[601] = kMpop;
    processes.paths[602] = kMpop;
    EXPECT_TRUE(bridge.refresh());
    EXPECT_EQ(library.guardCalls, (std::vector<std::uint32_t>{601, 602}));

    // Either one ending clears the flag, although the other is still guarded.
    processes.paths.erase(601);
    EXPECT_TRUE(bridge.refresh());
    EXPECT_FALSE(program("mpop").isProtected());
    EXPECT_FALSE(bridge.refresh());

    // The new process is guarded, while 602, still in the guarded list, is not called again.
    processes.paths[603] = kMpop;
    EXPECT_TRUE(bridge.refresh());
    EXPECT_TRUE(program("mpop").isProtected());
    EXPECT_EQ(library.guardCalls, (std::vector<std::uint32_t>{601, 602, 603}));
}

TEST_F(InterceptorDllTest, AFailingProcessIsRetriedButChangesItsEntryOnlyOnce) {
    processes.paths[42] = kThunderbird;
    library.statuses[42] = -5;
    library.errorCode = EPERM;
    library.lastError = L"Fetch mail through the proxy or start the program with yarrow-run.";
    EXPECT_TRUE(bridge.refresh());
    EXPECT_FALSE(program("thunderbird").isProtected());
    EXPECT_EQ(program("thunderbird").getError(),
              guardErrorText(-5, 42, EPERM,
                             "\nFetch mail through the proxy or start the program with yarrow-run.\n"));
    // Each run retries the process, but the entry already holds an error and so is left unchanged.
    EXPECT_FALSE(bridge.refresh());
    EXPECT_FALSE(bridge.refresh());
    EXPECT_EQ(library.guardCalls, (std::vector<std::uint32_t>{42, 42, 42}));

    processes.paths.erase(42);
    EXPECT_TRUE(bridge.refresh());
    EXPECT_FALSE(program("thunderbird").hasError());
    // Once the process has ended, its error is cleared and it is not tried again.
    EXPECT_EQ(library.guardCalls.size(), 3u);
}

TEST_F(InterceptorDllTest, ALaterSuccessReplacesTheErrorByTheProtectedState) {
    processes.paths[42] = kThunderbird;
    library.statuses[42] = -1;
    EXPECT_TRUE(bridge.refresh());
    EXPECT_TRUE(program("thunderbird").hasError());
    // The process was never guarded, so the next run retries it and this time succeeds.
    library.statuses[42] = 3;
    EXPECT_TRUE(bridge.refresh());
    EXPECT_TRUE(program("thunderbird").isProtected());
    EXPECT_FALSE(program("thunderbird").hasError());
    EXPECT_FALSE(bridge.refresh());
}

TEST_F(InterceptorDllTest, TheLibrarysTextIsLeftOutWhenAbsentAndNamedNAWhenUnconvertible) {
    const struct {
        std::optional<std::wstring> lastError;
        const char* part;
    } cases[] = {{std::nullopt, ""}, {std::wstring(1, wchar_t(0xD800)), "\nN/A\n"}, {L"", "\n\n"}};
    std::uint32_t processId = 900;
    for (const auto& c : cases) {
        library.statuses[processId] = -2;
        library.lastError = c.lastError;
        try {
            // Called directly, so the GuardException reaches the test instead of being absorbed by
            // refresh.
            bridge.guardProcess(processId);
            ADD_FAILURE() << "no GuardException";
        } catch (const exceptions::GuardException& failure) {
            EXPECT_EQ(std::string(failure.what()), guardErrorText(-2, processId, 0, c.part));
        }
        ++processId;
    }
}

// Between the two runs, id 50 changes from one program's path to the other's.
TEST_F(InterceptorDllTest, AnIdReusedByAnotherProgramIsUnguardedAndGuardedInOneRun) {
    processes.paths[50] = kThunderbird;
    EXPECT_TRUE(bridge.refresh());
    processes.paths[50] = kMpop;
    // The same run clears the first entry and guards the process again under the second key.
    EXPECT_TRUE(bridge.refresh());
    EXPECT_FALSE(program("thunderbird").isProtected());
    EXPECT_TRUE(program("mpop").isProtected());
    EXPECT_EQ(library.guardCalls, (std::vector<std::uint32_t>{50, 50}));
}

TEST_F(InterceptorDllTest, UnreadableProcessesNeverReachTheLibrary) {
    processes.paths[70] = kThunderbird;
    processes.unreadable.insert(70);
    // The record for 70 fails to open and is skipped, so nothing changes.
    EXPECT_FALSE(bridge.refresh());
    EXPECT_TRUE(library.guardCalls.empty());
}

TEST_F(InterceptorDllTest, ARemovedProgramDropsOutQuietlyAndIsGuardedAgainWhenAddedBack) {
    processes.paths[80] = kMpop;
    EXPECT_TRUE(bridge.refresh());
    database.remove("mpop");
    // The guarded process's key is no longer in the database: it leaves the guarded list and no
    // entry is touched, so nothing changes.
    EXPECT_FALSE(bridge.refresh());
    database.add("mpop", "mpop");
    EXPECT_TRUE(bridge.refresh());
    EXPECT_TRUE(program("mpop").isProtected());
    // Adding the program back makes the still-running process new to the bridge, so it is guarded
    // a second time.
    EXPECT_EQ(library.guardCalls, (std::vector<std::uint32_t>{80, 80}));
}

TEST_F(InterceptorDllTest, AFaultInsideTheLibraryIsReportedAndCountsAsGuarded) {
    processes.paths[90] = kMpop;
    // A project exception is expected in the reporter's unexpected list, a plain standard
    // exception in its unknown list; both count as guarded.
    library.raise = FakeLibrary::Raise::kException;
    EXPECT_TRUE(bridge.refresh());
    EXPECT_TRUE(program("mpop").isProtected());

    library.raise = FakeLibrary::Raise::kOther;
    processes.paths[91] = kThunderbird;
    EXPECT_TRUE(bridge.refresh());
    EXPECT_TRUE(program("thunderbird").isProtected());
    // The reports name the method and the source; the line is the guarded call's own.
    const std::string source = "brindle::yarrowspam::InterceptorDll::guardProcess InterceptorDll:";
    ASSERT_EQ(reporter.unexpected.size(), 1u);
    EXPECT_TRUE(reporter.unexpected[0].starts_with(source)) << reporter.unexpected[0];
    EXPECT_TRUE(reporter.unexpected[0].ends_with(" library fault")) << reporter.unexpected[0];
    ASSERT_EQ(reporter.unknown.size(), 1u);
    EXPECT_TRUE(reporter.unknown[0].starts_with(source)) << reporter.unknown[0];
    EXPECT_TRUE(reporter.errors.empty() && reporter.successes.empty() && reporter.messages.empty());
}

TEST_F(InterceptorDllTest, AShortageWhileListingSkipsTheRunOtherFailuresLeaveIt) {
    processes.paths[10] = kMpop;
    // Each shortage code skips the run quietly, even though a matching process is running.
    for (const int shortage : {ENOMEM, ENFILE, EMFILE}) {
        processes.failure = shortage;
        EXPECT_FALSE(bridge.refresh());
    }
    processes.failure = EIO;
    // Any other code escapes refresh, and no run so far has reached the library.
    EXPECT_THROW(bridge.refresh(), exceptions::ProcessEnumeratorException);
    EXPECT_TRUE(library.guardCalls.empty());
    processes.failure = 0;
    // Once listing works again, the process waiting since the start is guarded.
    EXPECT_TRUE(bridge.refresh());
}

TEST_F(InterceptorDllTest, InitializePassesWindowAndLogAndTheEndDeinitializesOnce) {
    FakeLibrary other;
    {
        // Calling exports() on the second fake re-points current to it; the fixture's bridge would
        // otherwise call the fake's entry points on the wrong object.
        InterceptorDll second(reporter, other.exports(), database, processes, osInfo, processes, processes);
        EXPECT_EQ(second.initialize(0x2a00ff, "/home/u/.local/share/yarrowspamfilter/logs/dllassertions.txt"),
                  17);
        // initialize alone does not deinitialize; that happens only when the bridge is destroyed.
        EXPECT_EQ(other.deinitializeCalls, 0);
    }
    ASSERT_EQ(other.initializeCalls.size(), 1u);
    EXPECT_EQ(other.initializeCalls[0].first, 0x2a00ffu);
    EXPECT_EQ(other.initializeCalls[0].second,
              "/home/u/.local/share/yarrowspamfilter/logs/dllassertions.txt");
    EXPECT_EQ(other.deinitializeCalls, 1);
    // Without this, the fixture's bridge would deinitialize through a pointer to the destroyed
    // second fake.
    library.exports();  // the fixture's bridge ends with its own library
}

// libc loads but lacks the exports, so resolution fails at guardProcess; a missing file fails at
// load time, and its message is checked only up to the system text.
TEST(InterceptorDllLoadTest, ALibraryWithoutTheExportsOrNoLibraryIsNoBridge) {
    testsupport::MemoryFileSystem files;
    EmailProgramDatabaseImpl database("emailprograms.dat", files, files, files);
    FakeProcesses processes;
    windows::info::OsInfoImpl osInfo;
    testsupport::RecordingReporter reporter;
    // Returns the loader's message, or "loaded" when construction succeeds.
    const auto failureOf = [&](const std::string& fileName) {
        try {
            InterceptorDll bridge(reporter, fileName, database, processes, osInfo, processes, processes);
        } catch (const exceptions::DllException& failure) {
            return std::string(failure.what());
        }
        return std::string("loaded");
    };
    EXPECT_EQ(failureOf("libc.so.6"),
              "Couldn't find the proc when getting it. Dll: libc.so.6 Proc: guardProcess\n" +
                  exceptions::systemErrorText(ENOSYS));
    EXPECT_TRUE(failureOf("./no-such-filter.so")
                    .starts_with("Couldn't load the dll: ./no-such-filter.so.\n" +
                                 exceptions::systemErrorText(ENOENT)));
}

/// The real listing of /proc, narrowed to this process. Every other process is out of the test's hands:
/// another run of this same test binary (a parallel run, another build folder) carries the same image
/// name, so the bridge would guard it too, record its failure under the same program and see it end
/// between two refreshes.
class ThisProcessOnly : public windows::process::ProcessEnumerator,
                        private windows::process::ProcessEnumeratorCallback {
  public:
    void enumerate(windows::process::ProcessEnumeratorCallback& callback) override {
        _callback = &callback;
        windows::process::ProcessEnumeratorImpl().enumerate(*this);
    }

  private:
    bool onProcess(std::uint32_t processId) override {
        // Other ids return true so the real listing goes on; only this process reaches the bridge,
        // and the callback's answer decides whether listing stops.
        return processId != static_cast<std::uint32_t>(::getpid()) || _callback->onProcess(processId);
    }

    windows::process::ProcessEnumeratorCallback* _callback = nullptr;
};

// The real filter.so over the real /proc: this test process does not fetch mail through the filter, so
// guarding it fails with the library's own explanation. filter.so is built by the interceptor's target
// into <build>/bin; ctest passes the build folder.
TEST(InterceptorDllLoadTest, GuardingThroughTheRealLibraryRecordsItsExplanation) {
    const char* buildDir = std::getenv("YARROW_BUILD_DIR");
    // Without the environment variable, the path is resolved relative to the current folder.
    const std::string library = std::string(buildDir != nullptr ? buildDir : ".") + "/bin/filter.so";
    if (!std::filesystem::exists(library)) {
        GTEST_SKIP() << "filter.so is not built: " << library;
    }
    testsupport::MemoryFileSystem files;
    EmailProgramDatabaseImpl database("emailprograms.dat", files, files, files);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    // The test binary's own file name is listed as a program, so the bridge tries to guard this
    // process.
    database.add(self, "this test");
    ThisProcessOnly enumerator;
    windows::process::OpenProcessImpl opener;
    windows::info::OsInfoImpl osInfo;
    windows::process::ProcessNameImpl names(osInfo);
    testsupport::RecordingReporter reporter;
    {
        InterceptorDll bridge(reporter, library, database, enumerator, osInfo, opener, names);
        // The first run records the failure; the second retries it, finds the entry already in
        // error and reports no change.
        EXPECT_TRUE(bridge.refresh());
        EXPECT_FALSE(bridge.refresh());
    }
    // Destroying the bridge leaves the database entry with the error from the failed guard.
    const EmailProgram& program = database.get(self);
    EXPECT_FALSE(program.isProtected());
    EXPECT_TRUE(program.getError().starts_with("Nt status code: -")) << program.getError();
    EXPECT_NE(program.getError().find("\nProcess id: " + std::to_string(::getpid()) + "\n"),
              std::string::npos);
    EXPECT_TRUE(program.getError().ends_with(std::string(InterceptorDll::kClosingText) +
                                             "support@yarrowspamfilter.org"));
    // A negative status is a GuardException handled inside _update, so nothing reaches the
    // reporter.
    EXPECT_TRUE(reporter.empty());
}

}  // namespace
}  // namespace brindle::yarrowspam
