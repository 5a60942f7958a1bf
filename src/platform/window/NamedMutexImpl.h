#pragma once

#include <string>

#include "platform/file/FileDescriptor.h"
#include "platform/window/NamedMutex.h"

namespace windows::window {

/// NamedMutex over an exclusive flock on `folder`/<name>.lock (the runtime folder, RuntimeFolder). The
/// lock ends with the object or with the process, however it ends, so a crash leaves nothing stale;
/// the file itself stays. The descriptor is not inherited by programs the application starts.
/// A second holder, in this or another process, finds alreadyExists() true.
class NamedMutexImpl : public NamedMutex {
  public:
    static constexpr const char* kSingleInstanceName = "SPAM_FILTER_IS_ALREADY_RUNNING_NAME";
    /// The texts of NamedMutexException: this, the name, ": ", the path, ".\n\n", the system error text.
    static constexpr const char* kOpenFailedText = "Could not open the lock file of the mutex ";
    static constexpr const char* kLockFailedText = "Could not lock the lock file of the mutex ";

    /// Raises IllegalArgumentException for a name that is no plain file name, NamedMutexException
    /// when the lock file cannot be opened or locked.
    NamedMutexImpl(const std::string& folder, const std::string& name);
    ~NamedMutexImpl() override;
    NamedMutexImpl(const NamedMutexImpl&) = delete;
    NamedMutexImpl& operator=(const NamedMutexImpl&) = delete;

    bool alreadyExists() const override { return !_lock.valid(); }
    const std::string& path() const { return _path; }

  private:
    std::string _path;
    io::filesystem::FileDescriptor _lock;  // the locked file; none when another holder has it
};

}  // namespace windows::window
