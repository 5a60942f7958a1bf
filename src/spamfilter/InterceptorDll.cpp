/*
 * Bridges the application to the interceptor library: it resolves the library's four entry points,
 * guards the processes of listed e-mail programs and records each outcome in the program database.
 * refresh lists the running processes through the enumerator, then _update compares them with two
 * in-memory lists, _guarded and _failed, and calls guardProcess only for processes in neither.
 * guardProcess turns a negative status into a GuardException whose text combines the status, the
 * errno captured right after the call and the library's own message. Exceptions thrown inside the
 * library, and any escaping _update, go to the reporter instead of propagating.
 */
#include "spamfilter/InterceptorDll.h"

#include <algorithm>
#include <cerrno>

#include "platform/process/ProcessCollectorImpl.h"
#include "support/debug/Assertion.h"
#include "support/debug/SpamAssertionHandler.h"
#include "support/exceptions/Exceptions.h"
#include "support/exceptions/SystemErrorText.h"
#include "support/interaction/Guarded.h"
#include "support/util/FixedStream.h"
#include "support/util/StringHelper.h"

namespace brindle::yarrowspam {
namespace {

// Linear search using GuardedProcess equality; as the id-reuse test shows, the same id under
// another key does not match.
bool containsProcess(const std::vector<GuardedProcess>& processes, const GuardedProcess& process) {
    return std::find(processes.begin(), processes.end(), process) != processes.end();
}

// The errno counterparts of "no system resources" and "working set quota": listing the processes failed
// for want of memory or descriptors, which passes; the next tick tries again.
bool isPassingShortage(int code) {
    return code == ENOMEM || code == ENFILE || code == EMFILE;
}

}  // namespace

// Delegates with a freshly loaded library and empty exports, which the delegate replaces with the
// resolved ones; load or lookup failures propagate as DllException.
InterceptorDll::InterceptorDll(util::interaction::ExceptionReporter& reporter, const std::string& fileName,
                               EmailProgramDatabase& database,
                               windows::process::ProcessEnumerator& enumerator,
                               const windows::info::OsInfo& osInfo,
                               windows::process::OpenProcess& processOpener,
                               windows::process::ProcessName& processName)
    : InterceptorDll(reporter, std::make_unique<windows::dll::Dll>(fileName), InterceptorDllExports{},
                     database, enumerator, osInfo, processOpener, processName) {}

// Delegates with no library, so the given exports are used as they are and nothing is unloaded on
// destruction.
InterceptorDll::InterceptorDll(util::interaction::ExceptionReporter& reporter,
                               const InterceptorDllExports& exports, EmailProgramDatabase& database,
                               windows::process::ProcessEnumerator& enumerator,
                               const windows::info::OsInfo& osInfo,
                               windows::process::OpenProcess& processOpener,
                               windows::process::ProcessName& processName)
    : InterceptorDll(reporter, nullptr, exports, database, enumerator, osInfo, processOpener, processName) {}

// _library is declared before _exports, so it is already moved in when _exports is initialised
// from it; reordering those members would make _resolve read an empty pointer.
InterceptorDll::InterceptorDll(util::interaction::ExceptionReporter& reporter,
                               std::unique_ptr<windows::dll::Dll> library,
                               const InterceptorDllExports& exports, EmailProgramDatabase& database,
                               windows::process::ProcessEnumerator& enumerator,
                               const windows::info::OsInfo& osInfo,
                               windows::process::OpenProcess& processOpener,
                               windows::process::ProcessName& processName)
    : _reporter(reporter),
      _library(std::move(library)),
      _exports(_library ? _resolve(*_library) : exports),
      _database(database),
      _enumerator(enumerator),
      _osInfo(osInfo),
      _processOpener(processOpener),
      _processName(processName) {
    // Every entry point is called without a null check, so all four must be set, whichever
    // constructor was used.
    DEBUG_ASSERT(_exports.guardProcess != nullptr && _exports.getLastGuardErrorString != nullptr &&
                 _exports.initialize != nullptr && _exports.deinitialize != nullptr);
}

// deinitialize must run while the library is still loaded, because the export pointers point into
// it; the lists are cleared before the final unload.
InterceptorDll::~InterceptorDll() {
    _exports.deinitialize();
    _guarded.clear();
    _failed.clear();
    _library.reset();
}

// lookupFunction raises DllException for a missing name; guardProcess is looked up first, so a
// library lacking every export is reported as lacking guardProcess, as the load test expects.
InterceptorDllExports InterceptorDll::_resolve(const windows::dll::Dll& library) {
    InterceptorDllExports exports;
    exports.guardProcess =
        library.lookupFunction<InterceptorDllExports::GuardProcess>(InterceptorDllExports::kGuardProcess);
    exports.getLastGuardErrorString = library.lookupFunction<InterceptorDllExports::GetLastGuardErrorString>(
        InterceptorDllExports::kGetLastGuardErrorString);
    exports.initialize =
        library.lookupFunction<InterceptorDllExports::Initialize>(InterceptorDllExports::kInitialize);
    exports.deinitialize =
        library.lookupFunction<InterceptorDllExports::Deinitialize>(InterceptorDllExports::kDeinitialize);
    return exports;
}

int InterceptorDll::initialize(std::uint64_t windowHandle, const std::string& assertionLogPath) {
    // The string must stay alive for the call; the library gets only a borrowed pointer.
    return _exports.initialize(windowHandle, assertionLogPath.c_str());
}

std::int32_t InterceptorDll::guardProcess(std::uint32_t processId) {
    std::int32_t status = 0;
    int lastError = 0;
    // guarded reports any exception from the library and returns false; status then stays 0, which
    // is the value returned for that case.
    const bool completed = util::interaction::guarded(_reporter, kGuardProcessMethod, [&] {
        // errno is cleared before the call and read right after it, so later work such as
        // reporting or formatting cannot overwrite the library's code.
        errno = 0;
        status = _exports.guardProcess(processId);
        lastError = errno;
    });
    // Example: a reported fault returns 0, status 3 returns 3, status -5 falls through to build
    // the error text.
    if (!completed || status >= 0) {
        return completed ? status : 0;
    }
    util::FixedStream<4096> text;
    text << "Nt status code: " << status << "\n"
         << "Process id: " << processId << "\n"
         << exceptions::systemErrorText(lastError) << _libraryErrorText() << kClosingText
         << debug::SpamAssertionHandler::kSupportAddress;
    // The text ends with the closing request and the support address, and is what _update stores
    // as the program's error.
    throw exceptions::GuardException(text.view());
}

// The library's own account of the last failure, framed by line ends; empty when it gives none.
std::string InterceptorDll::_libraryErrorText() {
    // Queried only after a negative status, because the text describes the last failed guard.
    const wchar_t* wide = _exports.getLastGuardErrorString();
    if (wide == nullptr) {
        return {};
    }
    std::string narrow;
    try {
        narrow = util::toNarrow(wide);
    } catch (const exceptions::Exception&) {
        // A conversion failure still yields a readable placeholder, so the GuardException is never
        // lost over its message; an empty library string yields just two line ends.
        narrow = "N/A";
    } catch (...) {
        // Anything other than the project's exception types is unexpected here and raises an
        // assertion before falling back to the same placeholder.
        debug::raiseAssertion("false", nullptr, __FILE__, __LINE__);
        narrow = "N/A";
    }
    return "\n" + narrow + "\n";
}

bool InterceptorDll::refresh() {
    std::vector<windows::process::ProcessRecord> records;
    try {
        // The collector appends a record per process the enumerator reports, marking processes it
        // could not open as failed.
        windows::process::ProcessCollectorImpl collector(_osInfo, _processOpener, _processName, records);
        _enumerator.enumerate(collector);
    } catch (const exceptions::ProcessEnumeratorException& failure) {
        if (isPassingShortage(failure.errorCode())) {
            // A shortage leaves both lists and every entry untouched and reports no change; the
            // next timer tick repeats the whole run.
            return false;
        }
        throw;
    }
    bool changed = false;
    // An exception inside _update is reported rather than thrown, and changed keeps whatever was
    // set before it.
    util::interaction::guarded(_reporter, kRefreshMethod, [&] { _update(records, changed); });
    return changed;
}

std::vector<GuardedProcess> InterceptorDll::_running(
    const std::vector<windows::process::ProcessRecord>& records) const {
    std::vector<GuardedProcess> running;
    for (const windows::process::ProcessRecord& record : records) {
        // Failed records, such as another user's process that could not be opened, are never
        // passed to the library.
        if (record.failed) {
            continue;
        }
        // The key is the executable's file name in lower case, for example "/opt/Mail
        // Clients/MPOP" becomes "mpop"; a name such as "thunderbird-bin" matches nothing, because
        // the whole file name must equal a key.
        std::string key = util::toLowerCase(util::fileNameOfPath(util::toLowerCase(record.imagePath)));
        if (_database.contains(key)) {
            running.push_back({record.processId, std::move(key)});
        }
    }
    return running;
}

void InterceptorDll::_update(const std::vector<windows::process::ProcessRecord>& records, bool& changed) {
    // Three passes in order: drop ended guarded processes, guard new ones, then drop ended failed
    // ones, each pass setting changed when an entry is touched.
    const std::vector<GuardedProcess> running = _running(records);

    std::vector<GuardedProcess> kept;
    for (const GuardedProcess& process : _guarded) {
        if (containsProcess(running, process)) {
            kept.push_back(process);
        } else if (_database.contains(process.key)) {
            // Clears the flag even when another process of the same program remains guarded, as
            // the two-process test shows.
            _database.get(process.key).setProtected(false);
            changed = true;
        }
    }
    _guarded = std::move(kept);

    for (const GuardedProcess& process : running) {
        // Already guarded processes are skipped, so a successful process is asked for once; a
        // failing one is not in _guarded and is retried on every run.
        if (containsProcess(_guarded, process) || !_database.contains(process.key)) {
            continue;
        }
        try {
            guardProcess(process.processId);
            _guarded.push_back(process);
            _database.get(process.key).setProtected(true);
            changed = true;
        } catch (const exceptions::GuardException& failure) {
            EmailProgram& program = _database.get(process.key);
            // Only the first failure while the entry has no error writes the text and enters
            // _failed, so later retries of that process, or a second failing process, do not
            // change the entry again.
            if (!program.hasError()) {
                program.setError(failure.what());
                _failed.push_back(process);
                changed = true;
            }
        }
    }

    // kept is reused for the failed list; it was moved from above, so clearing makes it empty
    // before reuse.
    kept.clear();
    for (const GuardedProcess& process : _failed) {
        if (containsProcess(running, process)) {
            kept.push_back(process);
        } else if (_database.contains(process.key)) {
            // The error is cleared only when the failing process has ended, not when it merely
            // fails again.
            _database.get(process.key).clearError();
            changed = true;
        }
    }
    _failed = std::move(kept);
}

}  // namespace brindle::yarrowspam
