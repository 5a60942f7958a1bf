#pragma once

#include <cstddef>
#include <cstdint>

namespace io::filesystem {

/// A file read front to back in pieces, for data that goes straight to its place: the training data is
/// read into its lanes without a copy of the whole file beside them. Failures raise LoadFileException
/// subclasses.
class ReadFile {
  public:
    virtual ~ReadFile() = default;
    /// The bytes not read yet.
    virtual std::uint64_t remaining() const = 0;
    /// Reads the next `count` bytes into `out`; `count` must not exceed remaining().
    virtual void read(char* out, std::size_t count) = 0;
};

}  // namespace io::filesystem
