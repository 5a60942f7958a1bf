#pragma once

#include <cstdint>

#include "platform/process/ProcessHandle.h"

namespace windows::process {

/// Opens a running process by id so that its executable can be looked up.
class OpenProcess {
  public:
    /// Query rights of the desired-access mask.
    static constexpr std::uint32_t kQueryInformation = 0x400;
    static constexpr std::uint32_t kQueryLimitedInformation = 0x1000;
    static constexpr std::uint32_t kVirtualMemoryRead = 0x10;

    virtual ~OpenProcess() = default;
    /// The process's handle; raises exceptions::OpenProcessException with the system's error code.
    virtual ProcessHandle open(std::uint32_t processId, bool inherit, std::uint32_t desiredAccess) = 0;
};

}  // namespace windows::process
