#include "platform/process/ProcessHandle.h"

#include <utility>

#include "support/debug/Assertion.h"

namespace windows::process {

ProcessHandle::~ProcessHandle() {
    _close();
}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
    if (this != &other) {
        _close();
        _descriptor = std::move(other._descriptor);
        _processId = other._processId;
    }
    return *this;
}

void ProcessHandle::_close() {
    // Only a descriptor that is not ours fails here: a bookkeeping fault, not a run-time condition.
    const int result = _descriptor.close();
    DEBUG_ASSERT(result == 0);
}

}  // namespace windows::process
