#pragma once

#include <memory>
#include <string>

#include "support/io/OpenedFile.h"

namespace io::filesystem {

/// Opens files to read them piece by piece: large mailboxes are read this way, a window at a time.
/// Failures raise the LoadFileException subclasses that LoadFile raises, with the same texts.
class OpenFile {
  public:
    virtual ~OpenFile() = default;
    virtual std::unique_ptr<OpenedFile> open(const std::string& path) = 0;
};

}  // namespace io::filesystem
