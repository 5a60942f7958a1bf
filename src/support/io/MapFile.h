#pragma once

#include <memory>
#include <string>

#include "support/io/MappedFile.h"

namespace io::filesystem {

/// Opens files for reading in place, without copying them: large mailboxes are read this way.
/// Failures raise the LoadFileException subclasses that LoadFile raises, with the same texts.
class MapFile {
  public:
    virtual ~MapFile() = default;
    virtual std::unique_ptr<MappedFile> map(const std::string& path) = 0;
};

}  // namespace io::filesystem
