#pragma once

#include "platform/process/ProcessEnumeratorCallback.h"
#include "platform/process/ProcessEnumeratorException.h"

namespace windows::process {

/// Lists the ids of the running processes.
class ProcessEnumerator {
  public:
    virtual ~ProcessEnumerator() = default;
    /// Calls the callback once per process id until it answers false. A failure to list the processes
    /// raises exceptions::ProcessEnumeratorImplException (a ProcessEnumeratorException) that carries the
    /// failure's code.
    virtual void enumerate(ProcessEnumeratorCallback& callback) = 0;
};

}  // namespace windows::process
