#include "support/MemoryFileSystem.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "support/exceptions/Exceptions.h"

namespace testsupport {
namespace {

class MemoryOpenedFile : public io::filesystem::OpenedFile {
  public:
    explicit MemoryOpenedFile(io::filesystem::Bytes bytes) : _bytes(std::move(bytes)) {}
    std::uint64_t size() const override { return _bytes.size(); }
    std::size_t read(char* into, std::size_t count) override {
        const std::size_t got = std::min(count, _bytes.size() - _position);
        if (got != 0) {
            std::memcpy(into, _bytes.data() + _position, got);
        }
        _position += got;
        return got;
    }

  private:
    io::filesystem::Bytes _bytes;
    std::size_t _position = 0;
};

}  // namespace

io::filesystem::Bytes MemoryFileSystem::load(const std::string& path, std::uint32_t count) {
    const auto found = files.find(path);
    if (failingPaths.count(path) != 0 || found == files.end()) {
        throw exceptions::LoadFileExceptionImpl(
            "An error occurred when trying to open the file for reading.\nFilename: '" + path + "'.");
    }
    if (count > found->second.size()) {
        throw exceptions::LoadFileExceptionImpl(
            "Tried to read a larger number of bytes from a file that it contained.");
    }
    if (count == 0) {
        return found->second;
    }
    return io::filesystem::Bytes(found->second.begin(), found->second.begin() + count);
}

void MemoryFileSystem::save(const std::string& path, const io::filesystem::Bytes& bytes, int mode) {
    if (failingPaths.count(path) != 0) {
        throw exceptions::SaveFileExceptionImpl(
            "An error occurred when trying to open the file for writing.\nFilename: '" + path + "'.");
    }
    ++saves;
    auto& file = files[path];
    if (mode == kAppend) {
        file.insert(file.end(), bytes.begin(), bytes.end());
    } else {
        file = bytes;
    }
}

bool MemoryFileSystem::exists(const std::string& path) {
    return files.count(path) != 0;
}

void MemoryFileSystem::remove(const std::string& path) {
    if (failingPaths.count(path) != 0) {
        throw exceptions::RemoveFileException("Couldn't delete the file '" + path +
                                              "' file using the 'DeleteFile' system call.\n");
    }
    files.erase(path);
}

std::unique_ptr<io::filesystem::OpenedFile> MemoryFileSystem::open(const std::string& path) {
    return std::make_unique<MemoryOpenedFile>(load(path));
}

std::string MemoryFileSystem::text(const std::string& path) const {
    const auto found = files.find(path);
    return found == files.end() ? std::string() : std::string(found->second.begin(), found->second.end());
}

void MemoryFileSystem::put(const std::string& path, const std::string& content) {
    files[path] = io::filesystem::Bytes(content.begin(), content.end());
}

}  // namespace testsupport
