#include "platform/dll/Dll.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file/FileDescriptor.h"
#include "support/debug/Assertion.h"
#include "support/exceptions/Exceptions.h"
#include "support/exceptions/Raise.h"
#include "support/util/FixedStream.h"

namespace windows::dll {
namespace {

// The start of an ELF file header; the fields up to e_machine sit at the same place in both classes.
struct ElfStart {
    unsigned char ident[EI_NIDENT];
    std::uint16_t type;
    std::uint16_t machine;
};

// Reads the header start of `path`: 0 when read, else the errno of the failure, or ENOEXEC when the
// file is too short to be an ELF object.
int readElfStart(const char* path, ElfStart& start) {
    const io::filesystem::FileDescriptor file(::open(path, O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        return errno;
    }
    const ssize_t length = ::read(file.get(), &start, sizeof start);
    return length < 0 ? errno : (static_cast<std::size_t>(length) < sizeof start ? ENOEXEC : 0);
}

// This program's own header tells the class, byte order and machine a library must have.
const ElfStart* ownElfStart() {
    static ElfStart own{};
    static const bool known = readElfStart("/proc/self/exe", own) == 0;
    return known ? &own : nullptr;
}

// Why a file that dlopen refused failed: ENOEXEC when it is no loadable ELF object of ours, the errno of
// opening or reading it, or 0 when it is such an object and something else (a dependency, a symbol)
// made it fail.
int diagnose(const std::string& path) {
    ElfStart start{};
    const int code = readElfStart(path.c_str(), start);
    if (code != 0) {
        return code;
    }
    if (std::memcmp(start.ident, ELFMAG, SELFMAG) != 0) {
        return ENOEXEC;
    }
    const int ownClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    const ElfStart* own = ownElfStart();
    if (start.ident[EI_CLASS] != ownClass ||
        (own != nullptr && (start.ident[EI_DATA] != own->ident[EI_DATA] || start.machine != own->machine)) ||
        start.type != ET_DYN) {
        return ENOEXEC;
    }
    return 0;
}

}  // namespace

Dll::Dll(const std::string& fileName) : _fileName(fileName) {
    DEBUG_ASSERT_DESCRIBED(!fileName.empty(), "A library needs a file name.");
    if (fileName.empty()) {
        // dlopen would answer an empty name with this program itself.
        exceptions::raiseSystemError<exceptions::DllExceptionImpl>(ENOENT, kLoadFailedText, fileName, ".\n");
    }
    ::dlerror();
    errno = 0;
    _module = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (_module != nullptr) {
        return;
    }
    const int loaderCode = errno;
    const char* message = ::dlerror();
    const std::string loaderMessage = message != nullptr ? message : "";

    const int code = fileName.find('/') != std::string::npos ? diagnose(fileName) : loaderCode;
    if (code == ENOEXEC) {
        exceptions::raiseSystemError<exceptions::BadDllFormatException>(ENOEXEC, kBadFormatText, fileName,
                                                                        kBadFormatTailText);
    }
    // The loader's own message follows the system text, so this text is composed here.
    util::FixedStream<4096> text;
    text << kLoadFailedText << fileName << ".\n"
         << exceptions::systemErrorText(code != 0 ? code : (loaderCode != 0 ? loaderCode : ELIBACC));
    if (!loaderMessage.empty()) {
        text << "\n" << loaderMessage;
    }
    throw exceptions::DllExceptionImpl(text.view());
}

Dll::~Dll() {
    if (::dlclose(_module) != 0) {
        debug::raiseAssertion("false", ::dlerror(), __FILE__, __LINE__);
    }
}

void* Dll::lookup(const std::string& exportName) const {
    DEBUG_ASSERT_DESCRIBED(!exportName.empty(), "An export needs a name.");
    ::dlerror();
    void* address = ::dlsym(_module, exportName.c_str());
    const bool notFound = ::dlerror() != nullptr;
    if (address != nullptr) {
        return address;
    }
    if (notFound) {
        exceptions::raiseSystemError<exceptions::ProcNotFoundException>(ENOSYS, kProcNotFoundText, _fileName,
                                                                        " Proc: ", exportName, "\n");
    }
    // The symbol exists but stands for no address (an undefined weak one): as unusable as a missing one.
    exceptions::raiseSystemError<exceptions::ProcNotFoundException>(
        EFAULT, "Error getting proc '", exportName, "' from DLL '", _fileName, ". ");
}

}  // namespace windows::dll
