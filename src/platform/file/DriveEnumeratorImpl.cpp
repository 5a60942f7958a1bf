/*
 * Lists the mount points in the process's mount table, either all of them or only those of one
 * drive type. The type is derived from the file-system type and the mounted source. The table is
 * read with getmntent_r into a local buffer and closed by a deleter on every path. Failures raise
 * DriveEnumeratorException with the system error text.
 */
#include "platform/file/DriveEnumeratorImpl.h"

#include <mntent.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <set>

#include "support/exceptions/Exceptions.h"
#include "support/exceptions/Raise.h"

namespace windows::file {
namespace {

constexpr const char* kMountTable = "/proc/self/mounts";

struct CloseTable {
    void operator()(FILE* table) const { ::endmntent(table); }
};

// Built once, on first use, as a function-local static.
const std::set<std::string>& remoteTypes() {
    static const std::set<std::string> types = {"nfs",   "nfs4",       "cifs",        "smb3",       "smbfs",
                                                "ncpfs", "afs",        "ceph",        "glusterfs",  "9p",
                                                "davfs", "fuse.sshfs", "fuse.rclone", "fuse.davfs2"};
    return types;
}

// The kernel's removable flag of a block device (a partition answers with its disk's flag).
bool isRemovable(const std::string& device) {
    // For example, "/dev/sda1" gives "sda1". A source with no '/' is taken whole, since npos + 1
    // is 0.
    const std::string name = device.substr(device.rfind('/') + 1);
    // The device's own file is tried first, which a whole disk has. For a partition,
    // "/../removable" reaches the file of its parent disk.
    for (const char* suffix : {"/removable", "/../removable"}) {
        std::ifstream flag("/sys/class/block/" + name + suffix);
        char value = 0;
        if (flag >> value) {
            return value == '1';
        }
    }
    // When neither file can be read, the device counts as fixed.
    return false;
}

[[noreturn]] void raise(int code) {
    exceptions::raiseSystemError<exceptions::DriveEnumeratorException>(code,
                                                                       DriveEnumeratorImpl::kFailedText);
}

}  // namespace

// The checks run in this order: network types, then optical, then memory file systems, then block
// devices by their removable flag. Anything else, such as proc or overlay, is kUnknown.
int DriveEnumeratorImpl::driveType(const std::string& fileSystemType, const std::string& source) {
    if (remoteTypes().count(fileSystemType) != 0) {
        return kRemote;
    }
    if (fileSystemType == "iso9660" || fileSystemType == "udf") {
        return kCdRom;
    }
    if (fileSystemType == "tmpfs" || fileSystemType == "ramfs") {
        return kRamDisk;
    }
    if (source.starts_with("/dev/")) {
        return isRemovable(source) ? kRemovable : kFixed;
    }
    return kUnknown;
}

std::vector<std::string>& DriveEnumeratorImpl::enumerate(std::vector<std::string>& drives, int type) {
    const std::unique_ptr<FILE, CloseTable> table(::setmntent(kMountTable, "r"));
    if (table == nullptr) {
        raise(errno);
    }
    std::set<std::string> seen;
    mntent entry{};
    char buffer[4096];
    while (::getmntent_r(table.get(), &entry, buffer, sizeof buffer) != nullptr) {
        const std::string mountPoint = entry.mnt_dir;
        // A mount point that is mounted over several times is listed once, and typed by its first
        // entry in the table.
        if (!seen.insert(mountPoint).second) {
            continue;
        }
        // kAnyType takes every mount point without working out its type.
        if (type == kAnyType || type == driveType(entry.mnt_type, entry.mnt_fsname)) {
            drives.push_back(mountPoint);
        }
    }
    if (seen.empty()) {
        // Every Linux system has "/" mounted; an empty table means it could not be read.
        raise(ENOENT);
    }
    // The mount points are appended to the caller's vector, which keeps what it already held, and
    // the same vector is returned.
    return drives;
}

}  // namespace windows::file
