#pragma once

#include <string_view>

namespace io::filesystem {

/// A file's bytes held read-only in memory (mapped, not copied) for as long as the object lives.
class MappedFile {
  public:
    virtual ~MappedFile() = default;
    /// The whole file as it was when it was opened; empty for an empty file.
    virtual std::string_view bytes() const = 0;
};

}  // namespace io::filesystem
