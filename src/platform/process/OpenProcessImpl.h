#pragma once

#include <string>

#include "platform/process/OpenProcess.h"

namespace windows::process {

/// OpenProcess over /proc: the handle is a descriptor of the process's folder /proc/<id>. The folder
/// opens for any process that exists; whether its executable may be read is decided when it is read
/// (ProcessName), by the same rule that guards the process's memory, so the desired access is recorded
/// in failure texts but asks for nothing more. `inherit` leaves the descriptor open across exec.
class OpenProcessImpl : public OpenProcess {
  public:
    /// The text of OpenProcessException begins so; the arguments and the system error text follow.
    static constexpr const char* kFailedText =
        "Error when trying open a process from a process id using the 'OpenProcess' system call. \n";

    OpenProcessImpl() : OpenProcessImpl("/proc") {}
    /// Opens process folders below `procRoot` instead of /proc.
    explicit OpenProcessImpl(std::string procRoot) : _procRoot(std::move(procRoot)) {}

    ProcessHandle open(std::uint32_t processId, bool inherit, std::uint32_t desiredAccess) override;

  private:
    std::string _procRoot;
};

}  // namespace windows::process
