/*
 * Turns each enumerated process id into a ProcessRecord. onProcess opens the process through
 * _open, asks ProcessName for the executable path and appends the record. Any
 * exceptions::Exception becomes a failed record, so the enumeration goes on. _open picks query
 * rights from the OsInfo release checks and adds memory read. On an access-denied failure it tries
 * once more without memory read. Any other open failure, or a failed retry, becomes a
 * ProcessCollectorException that carries the original code.
 */
#include "platform/process/ProcessCollectorImpl.h"

#include <cerrno>
#include <string>

#include "platform/process/OpenProcessException.h"
#include "platform/process/ProcessEnumeratorException.h"
#include "support/debug/Assertion.h"
#include "support/exceptions/Exceptions.h"
#include "support/util/FixedStream.h"

namespace windows::process {
namespace {

// Prefixes kOpenFailedText to the open failure's text and passes its errorCode on, so the caller
// still sees the system's code.
[[noreturn]] void raiseOpenFailed(const exceptions::OpenProcessException& failure) {
    util::FixedStream<4096> text;
    text << ProcessCollectorImpl::kOpenFailedText << failure.what();
    throw exceptions::ProcessCollectorException(text.view(), failure.errorCode());
}

// Only these two codes count as denied, and only they earn the retry with fewer rights.
bool isAccessDenied(int code) {
    return code == EACCES || code == EPERM;
}

}  // namespace

ProcessCollectorImpl::ProcessCollectorImpl(const info::OsInfo& osInfo, OpenProcess& openProcess,
                                           ProcessName& processName, std::vector<ProcessRecord>& records)
    : _osInfo(osInfo), _openProcess(openProcess), _processName(processName), _records(records) {}

bool ProcessCollectorImpl::onProcess(std::uint32_t processId) {
    // Returning true without a record keeps the walk going. _skippedProcessId is 0, so only id 0
    // is skipped.
    if (processId == 0 || processId == _skippedProcessId) {
        return true;
    }
    ProcessRecord record;
    record.processId = processId;
    try {
        const ProcessHandle process = _open(processId);
        if (process.isNull()) {
            debug::raiseAssertion("process != 0", nullptr, __FILE__, __LINE__);
        }
        record.imagePath = _processName.fullPath(process);
    } catch (const exceptions::Exception& failure) {
        record.failed = true;
        record.error = failure.what();
    }
    _records.push_back(std::move(record));
    return true;
}

ProcessHandle ProcessCollectorImpl::_open(std::uint32_t processId) {
    // Example: on a Vista-like OsInfo the access is 0x1000|0x10 = 0x1010; otherwise it is
    // 0x400|0x10 = 0x410.
    const bool vistaOrLater = _osInfo.isWindowsVista() || _osInfo.isWindows2008() || _osInfo.isWindows7();
    const std::uint32_t access =
        (vistaOrLater ? OpenProcess::kQueryLimitedInformation : OpenProcess::kQueryInformation) |
        OpenProcess::kVirtualMemoryRead;
    try {
        return _openProcess.open(processId, false, access);
    } catch (const exceptions::OpenProcessException& failure) {
        if (!isAccessDenied(failure.errorCode())) {
            raiseOpenFailed(failure);
        }
    }
    // Reached only after an access-denied first attempt. The retry drops kVirtualMemoryRead, so
    // 0x410 becomes 0x400, and a failure of any kind here is not retried again.
    try {
        return _openProcess.open(processId, false, access & ~OpenProcess::kVirtualMemoryRead);
    } catch (const exceptions::OpenProcessException& failure) {
        raiseOpenFailed(failure);
    }
}

}  // namespace windows::process
