#include "platform/file/ModuleNameImpl.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file/AdoptedText.h"
#include "support/exceptions/Exceptions.h"
#include "support/exceptions/Raise.h"

namespace windows::file {
namespace {

[[noreturn]] void raise(void* module, int code) {
    exceptions::raiseSystemError<exceptions::ModuleNameException>(code, ModuleNameImpl::kFailedText,
                                                                  static_cast<const void*>(module), "\n\n");
}

std::string mainProgram(void* module) {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) {
            raise(module, errno);
        }
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// glibc's dlopen handles are the modules' link-map entries. The handle is looked up in the list of
// loaded modules rather than trusted, so a stale or foreign pointer is an error, not a crash.
const link_map* findLoaded(void* module) {
    void* self = ::dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
    if (self == nullptr) {
        return nullptr;
    }
    link_map* map = nullptr;
    const bool known = ::dlinfo(self, RTLD_DI_LINKMAP, &map) == 0;
    ::dlclose(self);
    if (!known) {
        return nullptr;
    }
    while (map != nullptr && map->l_prev != nullptr) {
        map = map->l_prev;
    }
    for (; map != nullptr; map = map->l_next) {
        if (static_cast<void*>(map) == module) {
            return map;
        }
    }
    return nullptr;
}

}  // namespace

std::string ModuleNameImpl::getModuleName(void* module) {
    if (module == nullptr) {
        return mainProgram(module);
    }
    const link_map* loaded = findLoaded(module);
    if (loaded == nullptr) {
        raise(module, EINVAL);
    }
    if (loaded->l_name == nullptr || loaded->l_name[0] == '\0') {
        return mainProgram(module);  // the handle of dlopen(nullptr)
    }
    return io::filesystem::adoptText(::realpath(loaded->l_name, nullptr)).value_or(loaded->l_name);
}

}  // namespace windows::file
