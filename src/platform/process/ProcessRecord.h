#pragma once

#include <cstdint>
#include <string>

namespace windows::process {

/// One process seen by a discovery run: its id and either the full path of its executable or, when the
/// path could not be read, the failure text.
struct ProcessRecord {
    std::uint32_t processId = 0;
    /// Absolute path of the executable; empty when failed.
    std::string imagePath;
    bool failed = false;
    /// The text of the exception that made the record fail; empty otherwise.
    std::string error;
};

}  // namespace windows::process
