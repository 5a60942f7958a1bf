#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dll/Dll.h"
#include "platform/info/OsInfo.h"
#include "platform/process/OpenProcess.h"
#include "platform/process/ProcessEnumerator.h"
#include "platform/process/ProcessName.h"
#include "platform/process/ProcessRecord.h"
#include "spamfilter/EmailProgramDatabase.h"
#include "spamfilter/GuardedProcess.h"
#include "spamfilter/InterceptorDllExports.h"
#include "support/interaction/ExceptionReporter.h"

namespace brindle::yarrowspam {

/// The application's side of the interceptor library: loads it, hands it the main window and its log
/// path, and on every timer tick guards each newly started process of a protected e-mail program,
/// recording the outcome (protected, or the failure text) in the program's database entry.
///
/// Keeps in memory which processes are guarded and which failed, so that a process is asked for once
/// when it succeeds and retried on every refresh while it fails, and so that ended processes clear
/// their program's state. Holds references to the reporter, database and discovery objects, which
/// outlive it, and owns the library, which it deinitialises and unloads on destruction.
/// Main-window thread only.
class InterceptorDll {
  public:
    static constexpr const char* kGuardProcessMethod = "brindle::yarrowspam::InterceptorDll::guardProcess";
    static constexpr const char* kRefreshMethod = "brindle::yarrowspam::InterceptorDll::refresh";
    static constexpr const char* kClosingText =
        "\nFeel free to e-mail me the this message and I may be able to help out, unfortunately I can't "
        "respond "
        "to all e-mails but I read all and file bugs. Press CTRL+C to copy this message. Email to: ";

    /// Loads the library at `fileName` (start-up passes "./filter.so") and resolves its exports;
    /// raises the loader's exceptions (exceptions::DllException and subclasses).
    InterceptorDll(util::interaction::ExceptionReporter& reporter, const std::string& fileName,
                   EmailProgramDatabase& database, windows::process::ProcessEnumerator& enumerator,
                   const windows::info::OsInfo& osInfo, windows::process::OpenProcess& processOpener,
                   windows::process::ProcessName& processName);
    /// Calls the given entry points instead of a loaded library's (for tests of the bridge itself).
    InterceptorDll(util::interaction::ExceptionReporter& reporter, const InterceptorDllExports& exports,
                   EmailProgramDatabase& database, windows::process::ProcessEnumerator& enumerator,
                   const windows::info::OsInfo& osInfo, windows::process::OpenProcess& processOpener,
                   windows::process::ProcessName& processName);
    /// Deinitialises the library, then unloads it.
    virtual ~InterceptorDll();
    InterceptorDll(const InterceptorDll&) = delete;
    InterceptorDll& operator=(const InterceptorDll&) = delete;

    /// Tells the library the window that receives the mail and its assertion log; returns its answer.
    int initialize(std::uint64_t windowHandle, const std::string& assertionLogPath);

    /// Guards one process: returns the library's non-negative status, raises exceptions::GuardException
    /// with the failure's full text on a negative one. An exception out of the library is reported and
    /// counts as success (0).
    std::int32_t guardProcess(std::uint32_t processId);

    /// Brings the guarding up to date with the running processes; true when any program entry's
    /// protected flag or error text changed. A passing shortage of system resources while listing the
    /// processes skips the run (false); any other listing failure raises ProcessEnumeratorException.
    bool refresh();

  private:
    InterceptorDll(util::interaction::ExceptionReporter& reporter, std::unique_ptr<windows::dll::Dll> library,
                   const InterceptorDllExports& exports, EmailProgramDatabase& database,
                   windows::process::ProcessEnumerator& enumerator, const windows::info::OsInfo& osInfo,
                   windows::process::OpenProcess& processOpener, windows::process::ProcessName& processName);

    static InterceptorDllExports _resolve(const windows::dll::Dll& library);
    std::vector<GuardedProcess> _running(const std::vector<windows::process::ProcessRecord>& records) const;
    void _update(const std::vector<windows::process::ProcessRecord>& records, bool& changed);
    std::string _libraryErrorText();

    util::interaction::ExceptionReporter& _reporter;
    std::unique_ptr<windows::dll::Dll> _library;
    InterceptorDllExports _exports;
    EmailProgramDatabase& _database;
    std::vector<GuardedProcess> _guarded;
    std::vector<GuardedProcess> _failed;
    windows::process::ProcessEnumerator& _enumerator;
    const windows::info::OsInfo& _osInfo;
    windows::process::OpenProcess& _processOpener;
    windows::process::ProcessName& _processName;
};

}  // namespace brindle::yarrowspam
