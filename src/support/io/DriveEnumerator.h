#pragma once

#include <string>
#include <vector>

namespace windows::file {

/// Lists the "drives" of the machine: on Linux, the mount points of the mounted file systems. Failures
/// raise exceptions::DriveEnumeratorException.
class DriveEnumerator {
  public:
    /// Drive types, as a drive-type query answers them.
    static constexpr int kAnyType = -1;
    static constexpr int kUnknown = 0;
    static constexpr int kNoRootDir = 1;
    static constexpr int kRemovable = 2;
    static constexpr int kFixed = 3;
    static constexpr int kRemote = 4;
    static constexpr int kCdRom = 5;
    static constexpr int kRamDisk = 6;

    virtual ~DriveEnumerator() = default;
    /// Appends the drives of driveType (kAnyType: every drive) to drives and returns drives.
    virtual std::vector<std::string>& enumerate(std::vector<std::string>& drives, int driveType) = 0;
};

}  // namespace windows::file
