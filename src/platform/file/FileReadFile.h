#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file/FileDescriptor.h"
#include "platform/file/FileErrorText.h"
#include "support/io/ReadFile.h"

namespace io::filesystem {

/// An open regular file read front to back with pread, as OpenFileImpl::open gives it: only the bytes
/// asked for are in memory. Plain reads, not a mapping: a file that another program cuts short while it
/// is read just ends early (read raises, readUpTo returns less), where touching a mapping past its new
/// end would kill the process (SIGBUS). Single-threaded.
class FileReadFile : public ReadFile {
  public:
    /// `size`: the file's size when it was opened; `errorText` composes the failures' texts and must
    /// outlive this.
    FileReadFile(const FileErrorText& errorText, FileDescriptor file, std::uint64_t size, std::string path);

    std::uint64_t remaining() const override { return _size - _position; }
    /// Raises LoadFileExceptionImpl ("An error occurred while trying to load the file.") when fewer than
    /// `count` bytes remain or the file now ends before them (ENODATA), or a read fails (its errno; a
    /// mandatory lock raises LoadFileLockedViolationException).
    void read(char* out, std::size_t count) override;
    std::size_t readUpTo(char* out, std::size_t count) override;

  private:
    /// Reads until count bytes are there or the file ends; returns how many.
    std::size_t _readFromFile(char* out, std::size_t count);
    [[noreturn]] void _raiseReadFailure(int errorCode) const;

    const FileErrorText& _errorText;
    FileDescriptor _file;
    std::uint64_t _size;
    std::uint64_t _position = 0;
    std::string _path;
};

}  // namespace io::filesystem
