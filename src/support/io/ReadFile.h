#pragma once

#include <cstddef>
#include <cstdint>

namespace io::filesystem {

/// A file opened for reading front to back in pieces (OpenFile::open), as large as it was when it was
/// opened: bytes that another program adds later are not read, and a file renamed over it meanwhile is
/// not seen (the opened file stays what it was). Two ways to read, for two kinds of readers:
/// - read: exactly the bytes asked for, for data that goes straight to its place (the training data into
///   its lanes, without a copy of the whole file beside them); a file cut short since it was opened is a
///   failure;
/// - readUpTo: the bytes that are there now, for readers that take a changed file as it is (mailboxes,
///   which other programs rewrite and truncate while they are read); a file cut short ends early.
/// Failures raise LoadFileException subclasses. Single-threaded.
class ReadFile {
  public:
    virtual ~ReadFile() = default;
    /// The bytes not read yet of the size the file had when it was opened.
    virtual std::uint64_t remaining() const = 0;
    /// Reads exactly the next `count` bytes into `out`. Raises when `count` exceeds remaining() or when
    /// the file now ends before them.
    virtual void read(char* out, std::size_t count) = 0;
    /// Reads the next bytes into `out`, up to `count` but never past remaining(), and returns how many:
    /// fewer than asked only at the size the file had when it was opened or where it ends now (0 there).
    virtual std::size_t readUpTo(char* out, std::size_t count) = 0;
};

}  // namespace io::filesystem
