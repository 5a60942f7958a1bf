#pragma once

#include <cstdint>

#include "platform/file/FileDescriptor.h"

namespace windows::process {

/// An open process: a descriptor of the process's /proc folder, which keeps naming that process even
/// when it ends and its id is reused (reads through it then fail instead of reading the newcomer).
/// Owns the descriptor and closes it on destruction; move-only. A default-built handle is null.
class ProcessHandle {
  public:
    ProcessHandle() = default;
    /// Takes ownership of `descriptor` (negative for none).
    ProcessHandle(int descriptor, std::uint32_t processId) : _descriptor(descriptor), _processId(processId) {}
    ~ProcessHandle();
    ProcessHandle(ProcessHandle&& other) noexcept = default;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    bool isNull() const { return !_descriptor.valid(); }
    int descriptor() const { return _descriptor.get(); }
    std::uint32_t processId() const { return _processId; }

  private:
    void _close();

    io::filesystem::FileDescriptor _descriptor;
    std::uint32_t _processId = 0;
};

}  // namespace windows::process
