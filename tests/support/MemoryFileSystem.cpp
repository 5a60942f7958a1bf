/*
 * Implements the file interfaces over a map from path to bytes. Paths in failingPaths make load,
 * save and remove throw the same exception types a real failure would. open is built on load, so
 * it fails the same way. text and put let tests read and seed files directly.
 */
#include "support/MemoryFileSystem.h"

#include <utility>

#include "support/exceptions/Exceptions.h"
#include "support/io/MemoryReadFile.h"

namespace testsupport {

io::filesystem::Bytes MemoryFileSystem::load(const std::string& path, std::uint32_t count) {
    const auto found = files.find(path);
    // A missing file and a failing path give the same exception.
    if (failingPaths.count(path) != 0 || found == files.end()) {
        throw exceptions::LoadFileExceptionImpl(
            "An error occurred when trying to open the file for reading.\nFilename: '" + path + "'.");
    }
    // count 0 means the whole file. For example, count 3 on a 10-byte file gives its first 3
    // bytes, while count 11 throws.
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
    // Only saves that get past the failure check are counted.
    ++saves;
    // operator[] creates an empty entry, so appending to a missing path creates the file.
    auto& file = files[path];
    if (mode == kAppend) {
        file.insert(file.end(), bytes.begin(), bytes.end());
    } else {
        file = bytes;
    }
}

// failingPaths is not consulted here, so a failing path that holds a file still exists.
bool MemoryFileSystem::exists(const std::string& path) {
    return files.count(path) != 0;
}

// Removing a missing path does nothing.
void MemoryFileSystem::remove(const std::string& path) {
    if (failingPaths.count(path) != 0) {
        throw exceptions::RemoveFileException("Couldn't delete the file '" + path +
                                              "' file using the 'DeleteFile' system call.\n");
    }
    files.erase(path);
}

std::unique_ptr<io::filesystem::ReadFile> MemoryFileSystem::open(const std::string& path) {
    return std::make_unique<io::filesystem::MemoryReadFile>(load(path));
}

std::string MemoryFileSystem::text(const std::string& path) const {
    const auto found = files.find(path);
    return found == files.end() ? std::string() : std::string(found->second.begin(), found->second.end());
}

void MemoryFileSystem::put(const std::string& path, const std::string& content) {
    files[path] = io::filesystem::Bytes(content.begin(), content.end());
}

}  // namespace testsupport
