#pragma once

#include <cstddef>
#include <cstdint>

namespace io::filesystem {

/// A file open for reading from its start, piece by piece, for as long as the object lives.
class OpenedFile {
  public:
    virtual ~OpenedFile() = default;
    /// The file's size when it was opened.
    virtual std::uint64_t size() const = 0;
    /// Reads the next bytes into into[0, count) and returns how many; fewer than count only at the end
    /// of the file (0 there). A file that another program cuts short or extends meanwhile just ends
    /// where it ends then. Failures raise LoadFileException subclasses.
    virtual std::size_t read(char* into, std::size_t count) = 0;
};

}  // namespace io::filesystem
