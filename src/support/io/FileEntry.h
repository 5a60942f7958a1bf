#pragma once

#include <cstdint>
#include <string>

namespace windows::file {

/// One entry of a folder, as the file finders report it.
struct FileEntry {
    /// Attribute bits. Directories carry kDirectory; every other entry carries kNormal, so that an
    /// attribute mask of kNormal selects all files. kReadOnly marks entries without the owner's write
    /// permission, kHidden names that start with '.', kReparsePoint symbolic links.
    static constexpr std::uint32_t kReadOnly = 0x1;
    static constexpr std::uint32_t kHidden = 0x2;
    static constexpr std::uint32_t kDirectory = 0x10;
    static constexpr std::uint32_t kNormal = 0x80;
    static constexpr std::uint32_t kReparsePoint = 0x400;

    /// The name inside its folder, without any path.
    std::string name;
    /// A short alternative name. Linux file systems have none, so this stays empty; callers that prefer
    /// it fall back to name.
    std::string alternateName;
    std::uint32_t attributes = 0;
    /// Nanoseconds since 1970-01-01 UTC: the birth time where the file system records it, else the time
    /// of the last modification. Only the order of these values is meaningful.
    std::uint64_t creationTime = 0;
    std::uint64_t size = 0;

    bool isDirectory() const { return (attributes & kDirectory) != 0; }
};

}  // namespace windows::file
