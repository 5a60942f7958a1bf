#pragma once

#include <string>

#include "platform/process/ProcessEnumerator.h"

namespace windows::process {

/// ProcessEnumerator over /proc: every folder whose name is a decimal process id, in the order the
/// folder lists them. The ids are read before the first callback, so the callback's own work (opening
/// each process) does not race the listing. There is no limit on the number of processes.
class ProcessEnumeratorImpl : public ProcessEnumerator {
  public:
    static constexpr const char* kEnumerateErrorText =
        "Couldn't enumerate the processes with EnumProcesses'.\n";

    ProcessEnumeratorImpl() : ProcessEnumeratorImpl("/proc") {}
    /// Lists the process folders of `procRoot` instead of /proc.
    explicit ProcessEnumeratorImpl(std::string procRoot) : _procRoot(std::move(procRoot)) {}

    void enumerate(ProcessEnumeratorCallback& callback) override;

  private:
    std::string _procRoot;
};

}  // namespace windows::process
