#pragma once

#include <string>

#include "platform/window/NamedMutex.h"

namespace windows::window {

/// NamedMutex over an exclusive flock on `folder`/<name>.lock (the runtime folder, RuntimeFolder). The
/// lock ends with the object or with the process, however it ends, so a crash leaves nothing stale;
/// the file itself stays. The descriptor is not inherited by programs the application starts.
/// A second holder, in this or another process, finds alreadyExists() true.
class NamedMutexImpl : public NamedMutex {
  public:
    static constexpr const char* kSingleInstanceName = "SPAM_FILTER_IS_ALREADY_RUNNING_NAME";

    /// Raises IllegalArgumentException for a name that is no plain file name, NamedMutexException
    /// when the lock file cannot be opened or locked.
    NamedMutexImpl(const std::string& folder, const std::string& name);
    ~NamedMutexImpl() override;
    NamedMutexImpl(const NamedMutexImpl&) = delete;
    NamedMutexImpl& operator=(const NamedMutexImpl&) = delete;

    bool alreadyExists() const override { return _fd < 0; }
    const std::string& path() const { return _path; }

  private:
    std::string _path;
    int _fd = -1;
};

}  // namespace windows::window
