#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "support/io/Bytes.h"
#include "support/io/MemoryReadFile.h"
#include "support/io/ReadFile.h"

namespace io::filesystem {

/// Reads whole files (or their first bytes). Failures raise LoadFileException subclasses.
class LoadFile {
  public:
    virtual ~LoadFile() = default;
    /// count 0 reads the whole file; a non-zero count reads exactly that many bytes from the start.
    virtual Bytes load(const std::string& path, std::uint32_t count = 0) = 0;
    /// The file to read in pieces, with the failures of `load`. By default it is loaded whole first;
    /// readers of real files override this to read only what is asked for.
    virtual std::unique_ptr<ReadFile> openPieces(const std::string& path) {
        return std::make_unique<MemoryReadFile>(load(path));
    }
};

}  // namespace io::filesystem
