#pragma once

#include <string>
#include <vector>

#include "support/io/DriveEnumerator.h"

namespace windows::file {

/// Linux has no drive letters: its "drives" are the mount points of the mounted file systems, read from
/// /proc/self/mounts in mount order, each once. A mount point's type follows its file system: network
/// file systems are kRemote, iso9660/udf kCdRom, tmpfs/ramfs kRamDisk, file systems on a block device
/// kRemovable or kFixed by the device's removable flag, and kernel file systems (proc, sysfs, cgroup...)
/// kUnknown. Stateless; any thread.
class DriveEnumeratorImpl : public DriveEnumerator {
  public:
    /// The text of DriveEnumeratorException, before the system error text.
    static constexpr const char* kFailedText =
        "Error when enumerating logical drives with 'GetLogicalDrives'. \n\n";

    std::vector<std::string>& enumerate(std::vector<std::string>& drives, int driveType) override;

    /// The drive type of a file system, from its type name and its source (a device path or a name).
    static int driveType(const std::string& fileSystemType, const std::string& source);
};

}  // namespace windows::file
