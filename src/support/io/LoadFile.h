#pragma once

#include <cstdint>
#include <string>

#include "support/io/Bytes.h"

namespace io::filesystem {

/// Reads whole files (or their first bytes); OpenFile reads them in pieces. Failures raise
/// LoadFileException subclasses.
class LoadFile {
  public:
    virtual ~LoadFile() = default;
    /// count 0 reads the whole file; a non-zero count reads exactly that many bytes from the start.
    virtual Bytes load(const std::string& path, std::uint32_t count = 0) = 0;
};

}  // namespace io::filesystem
