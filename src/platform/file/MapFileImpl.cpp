/*
 * Maps a regular file read-only into memory and hands back a MappedFile whose bytes view stays
 * valid while it lives. map opens without blocking and checks the file with fstat. A zero-length
 * file gets an empty Mapping, since mmap cannot map zero bytes. Failures raise the same exception
 * classes and texts as loading, composed by FileErrorText.
 */
#include "platform/file/MapFileImpl.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file/FileDescriptor.h"
#include "support/exceptions/Exceptions.h"

namespace io::filesystem {
namespace {

constexpr const char* kOpenFailed = "An error occurred when trying to open the file for reading.";
constexpr const char* kReadFailed = "An error occurred while trying to load the file.";

class Mapping : public MappedFile {
  public:
    Mapping(void* address, std::size_t size) : _address(address), _size(size) {}
    ~Mapping() override {
        // A size of 0 marks the empty case, where no mapping was made.
        if (_size != 0) {
            ::munmap(_address, _size);
        }
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;

    std::string_view bytes() const override { return {static_cast<const char*>(_address), _size}; }

  private:
    void* _address;
    std::size_t _size;
};

}  // namespace

MapFileImpl::MapFileImpl() : _errorText(_processDirectory) {}

std::unique_ptr<MappedFile> MapFileImpl::map(const std::string& path) {
    if (path.empty()) {
        throw exceptions::LoadFileExceptionImpl("Cannot load file. No filename specified.");
    }
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.valid()) {
        const int code = errno;
        // Only EWOULDBLOCK gets the locked class here; every other open error is the general one.
        if (code == EWOULDBLOCK) {
            throw exceptions::LoadFileLockedViolationException(_errorText.compose(
                "A file lock violation occurred when trying to open the file for reading.", path, code));
        }
        throw exceptions::LoadFileExceptionImpl(_errorText.compose(kOpenFailed, path, code));
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        throw exceptions::LoadFileExceptionImpl(_errorText.compose(kOpenFailed, path, errno));
    }
    if (S_ISDIR(status.st_mode)) {
        throw exceptions::LoadFileExceptionImpl(_errorText.compose(kOpenFailed, path, EISDIR));
    }
    // Anything but a regular file, such as a FIFO, is refused with ENODEV instead of being mapped.
    if (!S_ISREG(status.st_mode)) {
        throw exceptions::LoadFileExceptionImpl(_errorText.compose(kOpenFailed, path, ENODEV));
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    if (size == 0) {
        return std::make_unique<Mapping>(nullptr, 0);
    }
    // The mapping outlives the descriptor, which closes when map returns.
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.get(), 0);
    if (address == MAP_FAILED) {
        throw exceptions::LoadFileExceptionImpl(_errorText.compose(kReadFailed, path, errno));
    }
    ::madvise(address, size, MADV_SEQUENTIAL);
    return std::make_unique<Mapping>(address, size);
}

}  // namespace io::filesystem
