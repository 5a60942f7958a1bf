#pragma once

#include <memory>
#include <string>

#include "platform/file/CurrentDirectoryImpl.h"
#include "platform/file/FileErrorText.h"
#include "support/io/OpenFile.h"

namespace io::filesystem {

/// Opens regular files to read them in pieces with the system calls (FileReadFile: pread, sequential
/// read-ahead advised). Failures raise LoadFileExceptionImpl with LoadFileImpl's texts ("An error
/// occurred when trying to open the file for reading. …"); a folder fails as EISDIR, anything but a
/// regular file (FIFO, device) as ENODEV, without blocking. No size limit: the reader decides how much
/// it holds. The files opened borrow this object's error texts and must not outlive it. Stateless; any
/// thread (each opened file: one thread).
class OpenFileImpl : public OpenFile {
  public:
    /// Error texts name the process's current directory.
    OpenFileImpl();
    /// Error texts name currentDirectory's directory.
    explicit OpenFileImpl(windows::file::CurrentDirectory& currentDirectory);
    OpenFileImpl(const OpenFileImpl&) = delete;
    OpenFileImpl& operator=(const OpenFileImpl&) = delete;

    std::unique_ptr<ReadFile> open(const std::string& path) override;

  private:
    windows::file::CurrentDirectoryImpl _processDirectory;
    FileErrorText _errorText;
};

}  // namespace io::filesystem
