#pragma once

#include <cstdint>
#include <string>

#include "platform/file/CurrentDirectoryImpl.h"
#include "platform/file/FileDescriptor.h"
#include "platform/file/FileErrorText.h"
#include "support/io/LoadFile.h"

namespace io::filesystem {

/// Reads files with the system calls. Failures raise LoadFileExceptionImpl; a file that another
/// process holds a conflicting lease or mandatory lock on raises LoadFileLockedViolationException
/// (EWOULDBLOCK), a busy text file LoadFileSharingViolationException (ETXTBSY). Opening never blocks,
/// so a FIFO or device fails at the size step instead of hanging. Stateless; any thread.
class LoadFileImpl : public LoadFile {
  public:
    /// The largest file (or count) that load handles.
    static constexpr std::uint64_t kMaxSize = 2147483647;

    /// Error texts name the process's current directory.
    LoadFileImpl();
    /// Error texts name currentDirectory's directory.
    explicit LoadFileImpl(windows::file::CurrentDirectory& currentDirectory);
    LoadFileImpl(const LoadFileImpl&) = delete;
    LoadFileImpl& operator=(const LoadFileImpl&) = delete;

    Bytes load(const std::string& path, std::uint32_t count = 0) override;

  private:
    /// The open file and its size, or the raised failure.
    FileDescriptor _open(const std::string& path, std::uint64_t& size) const;
    [[noreturn]] void _raiseReadFailure(int errorCode, const std::string& path) const;
    [[noreturn]] void _raise(const std::string& headline, const std::string& path, int errorCode) const;
    /// Raises the exception that errorCode calls for, with the headline for that class.
    [[noreturn]] void _raiseForCode(int errorCode, const char* lockedHeadline, const char* sharingHeadline,
                                    const char* otherHeadline, const std::string& path) const;

    windows::file::CurrentDirectoryImpl _processDirectory;
    FileErrorText _errorText;
};

}  // namespace io::filesystem
