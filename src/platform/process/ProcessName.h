#pragma once

#include <string>

#include "platform/process/ProcessHandle.h"

namespace windows::process {

/// Looks up the full path of an open process's executable.
class ProcessName {
  public:
    virtual ~ProcessName() = default;
    /// Raises exceptions::ProcessNameException when the path cannot be read.
    virtual std::string fullPath(const ProcessHandle& process) = 0;
};

}  // namespace windows::process
