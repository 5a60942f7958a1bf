#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file/FileDescriptor.h"
#include "support/io/ReadFile.h"

namespace io::filesystem {

class LoadFileImpl;

/// An open file read front to back with pread, as LoadFileImpl::open gives it: only the bytes asked for
/// are in memory. Failures raise what LoadFileImpl::load raises for them. Single-threaded.
class FileReadFile : public ReadFile {
  public:
    /// `size`: the file's size when it was opened; `loader` gives the error texts and must outlive this.
    FileReadFile(const LoadFileImpl& loader, FileDescriptor file, std::uint64_t size, std::string path);

    std::uint64_t remaining() const override { return _size - _position; }
    /// Raises LoadFileExceptionImpl when fewer than `count` bytes remain, or the file ends early.
    void read(char* out, std::size_t count) override;

  private:
    const LoadFileImpl& _loader;
    FileDescriptor _file;
    std::uint64_t _size;
    std::uint64_t _position = 0;
    std::string _path;
};

}  // namespace io::filesystem
