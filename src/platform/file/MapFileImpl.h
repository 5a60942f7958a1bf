#pragma once

#include <memory>
#include <string>

#include "platform/file/CurrentDirectoryImpl.h"
#include "platform/file/FileErrorText.h"
#include "support/io/MapFile.h"

namespace io::filesystem {

/// Maps files read-only (private, sequential read-ahead) with the system calls; an empty file needs no
/// mapping. Failures raise LoadFileExceptionImpl with LoadFileImpl's texts ("An error occurred when
/// trying to open the file for reading. …"); a folder fails as EISDIR, anything but a regular file
/// (FIFO, device) as ENODEV, without blocking. Stateless; any thread.
///
/// A mapping shows the file as it is: a file cut short by another program while it is mapped makes
/// reading past its new end fault, so map only files that are not being rewritten (mailboxes that the
/// e-mail program has closed).
class MapFileImpl : public MapFile {
  public:
    MapFileImpl();
    MapFileImpl(const MapFileImpl&) = delete;
    MapFileImpl& operator=(const MapFileImpl&) = delete;

    std::unique_ptr<MappedFile> map(const std::string& path) override;

  private:
    windows::file::CurrentDirectoryImpl _processDirectory;
    FileErrorText _errorText;
};

}  // namespace io::filesystem
