#include "platform/process/ProcessHandle.h"

#include <unistd.h>

#include <utility>

#include "support/debug/Assertion.h"

namespace windows::process {

ProcessHandle::~ProcessHandle() {
    _close();
}

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : _descriptor(std::exchange(other._descriptor, -1)), _processId(other._processId) {}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
    if (this != &other) {
        _close();
        _descriptor = std::exchange(other._descriptor, -1);
        _processId = other._processId;
    }
    return *this;
}

void ProcessHandle::_close() {
    if (_descriptor >= 0) {
        // Only a descriptor that is not ours fails here: a bookkeeping fault, not a run-time condition.
        const int result = ::close(_descriptor);
        DEBUG_ASSERT(result == 0);
        _descriptor = -1;
    }
}

}  // namespace windows::process
