#pragma once

#include <memory>
#include <string>

#include "platform/file/CurrentDirectoryImpl.h"
#include "platform/file/FileErrorText.h"
#include "support/io/OpenFile.h"

namespace io::filesystem {

/// Opens regular files for reading with the system calls (read(2), sequential read-ahead advised).
/// Failures raise LoadFileExceptionImpl with LoadFileImpl's texts ("An error occurred when trying to
/// open the file for reading. …"); a folder fails as EISDIR, anything but a regular file (FIFO,
/// device) as ENODEV, without blocking. Plain reads, not a mapping: a file that another program cuts
/// short while it is read simply ends early. Stateless; any thread (each opened file: one thread).
class OpenFileImpl : public OpenFile {
  public:
    OpenFileImpl();
    OpenFileImpl(const OpenFileImpl&) = delete;
    OpenFileImpl& operator=(const OpenFileImpl&) = delete;

    std::unique_ptr<OpenedFile> open(const std::string& path) override;

  private:
    windows::file::CurrentDirectoryImpl _processDirectory;
    FileErrorText _errorText;
};

}  // namespace io::filesystem
