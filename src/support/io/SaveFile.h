#pragma once

#include <string>

#include "support/io/Bytes.h"

namespace io::filesystem {

/// Writes whole files. Failures raise SaveFileException subclasses.
class SaveFile {
  public:
    /// Replace the file's content. Implementations never leave a half-written file behind.
    static constexpr int kReplace = 0;
    /// Add the bytes at the file's end, creating it when missing.
    static constexpr int kAppend = 8;

    virtual ~SaveFile() = default;
    virtual void save(const std::string& path, const Bytes& bytes, int mode = kReplace) = 0;
};

}  // namespace io::filesystem
