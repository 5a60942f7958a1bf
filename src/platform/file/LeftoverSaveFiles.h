#pragma once

#include <cstddef>
#include <string>

namespace io::filesystem {

/// The temporary files that SaveFileImpl writes before its rename (".yarrow-save-<pid>-<n>-<attempt>.tmp"
/// beside the file) stay behind when the process is killed mid-save. This removes those of processes
/// that are gone; a file whose process still runs (a save in progress, of this or another running
/// program, or a process id that was reused) is never touched. Any thread; errors are skipped.
class LeftoverSaveFiles {
  public:
    /// Removes the leftovers in `folder` and its subfolders (symbolic links are not followed).
    /// Returns how many were removed.
    static std::size_t removeUnder(const std::string& folder);

    /// The process id in a leftover's file name, or 0 when `name` is no such name.
    static long processOf(const std::string& name);
};

}  // namespace io::filesystem
