#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "support/io/ExistsFile.h"
#include "support/io/LoadFile.h"
#include "support/io/OpenFile.h"
#include "support/io/RemoveFile.h"
#include "support/io/SaveFile.h"

namespace testsupport {

/// An honest in-memory stand-in for the file objects: files are a map from path to bytes. Paths listed
/// in failingPaths fail every operation, as an unreadable or unwritable file would.
class MemoryFileSystem : public io::filesystem::LoadFile,
                         public io::filesystem::SaveFile,
                         public io::filesystem::ExistsFile,
                         public io::filesystem::RemoveFile,
                         public io::filesystem::OpenFile {
  public:
    io::filesystem::Bytes load(const std::string& path, std::uint32_t count = 0) override;
    void save(const std::string& path, const io::filesystem::Bytes& bytes, int mode = kReplace) override;
    bool exists(const std::string& path) override;
    void remove(const std::string& path) override;
    /// Reads a copy of the file's bytes, failing as load does.
    std::unique_ptr<io::filesystem::ReadFile> open(const std::string& path) override;

    /// The file's content as text; empty when missing.
    std::string text(const std::string& path) const;
    void put(const std::string& path, const std::string& content);

    std::map<std::string, io::filesystem::Bytes> files;
    std::set<std::string> failingPaths;
    int saves = 0;
};

}  // namespace testsupport
