#pragma once

#include <poll.h>

namespace interceptor::hook {

/// The C library's poll, past the hook's own: for the hook's waits.
int realPoll(pollfd* fds, nfds_t count, int timeoutMs);

}  // namespace interceptor::hook
