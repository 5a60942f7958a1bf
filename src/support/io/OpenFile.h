#pragma once

#include <memory>
#include <string>

#include "support/io/ReadFile.h"

namespace io::filesystem {

/// Opens files to read them front to back in pieces: the training data straight into the classifier's
/// lanes, large mailboxes a window at a time. Failures raise the LoadFileException subclasses that
/// LoadFile raises, with the same texts.
class OpenFile {
  public:
    virtual ~OpenFile() = default;
    virtual std::unique_ptr<ReadFile> open(const std::string& path) = 0;
};

}  // namespace io::filesystem
