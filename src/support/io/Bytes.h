#pragma once

#include <vector>

namespace io::filesystem {

/// A file's content: raw bytes, no character decoding.
using Bytes = std::vector<char>;

}  // namespace io::filesystem
