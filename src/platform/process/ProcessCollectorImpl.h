#pragma once

#include <cstdint>
#include <vector>

#include "platform/info/OsInfo.h"
#include "platform/process/OpenProcess.h"
#include "platform/process/ProcessEnumeratorCallback.h"
#include "platform/process/ProcessName.h"
#include "platform/process/ProcessRecord.h"

namespace windows::process {

/// Collects one ProcessRecord per enumerated process: opens it and reads its executable's path. A
/// process that cannot be opened or read (another user's, a kernel thread, one that ended meanwhile)
/// gives a failed record with the failure's text; the walk never stops early.
///
/// Uses the OsInfo, OpenProcess and ProcessName it is given and appends to the caller's list; holds
/// references only. Built afresh for every run; main thread.
class ProcessCollectorImpl : public ProcessEnumeratorCallback {
  public:
    static constexpr const char* kOpenFailedText = "OpenProcess failed while collecting modules. ";

    ProcessCollectorImpl(const info::OsInfo& osInfo, OpenProcess& openProcess, ProcessName& processName,
                         std::vector<ProcessRecord>& records);

    bool onProcess(std::uint32_t processId) override;

    /// The id of the system's own pseudo-process, never recorded besides id 0. Linux has none: low ids
    /// such as 4 or 8 can be any program (inside a container, an e-mail program), so this is 0.
    std::uint32_t skippedProcessId() const { return _skippedProcessId; }

  private:
    ProcessHandle _open(std::uint32_t processId);

    const info::OsInfo& _osInfo;
    OpenProcess& _openProcess;
    ProcessName& _processName;
    std::vector<ProcessRecord>& _records;
    std::uint32_t _skippedProcessId = 0;
};

}  // namespace windows::process
