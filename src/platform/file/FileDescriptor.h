#pragma once

namespace io::filesystem {

/// Owns an open file descriptor and closes it on destruction; -1 owns nothing.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) noexcept : _fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : _fd(other._fd) { other._fd = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;

    int get() const { return _fd; }
    bool valid() const { return _fd >= 0; }
    /// Closes now; returns 0 or the errno of a failed close (which can report a late write error).
    int close() noexcept;

  private:
    int _fd;
};

}  // namespace io::filesystem
