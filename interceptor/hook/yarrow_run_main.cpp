// yarrow-run PROGRAM [ARGS...]: starts an e-mail program with the preload hook (yarrow-hook.so, beside
// this program), so that the mail it fetches by POP3 goes through Yarrow Spam Filter without any change
// to its accounts (docs/hook.md). An LD_PRELOAD already set is kept; the hook comes after it.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "interceptor/ProtectedProcesses.h"

namespace {

std::string programFolder() {
    std::string path(4096, '\0');
    const ssize_t size = ::readlink("/proc/self/exe", path.data(), path.size());
    if (size <= 0 || static_cast<std::size_t>(size) >= path.size()) {
        return {};
    }
    path.resize(static_cast<std::size_t>(size));
    return path.substr(0, path.rfind('/'));
}

// LD_PRELOAD with the hook after what it held; the same value when the hook is there already.
std::string withHook(const char* existing, const std::string& hook) {
    const std::string list = existing != nullptr ? existing : "";
    std::size_t start = 0;
    while (start <= list.size()) {
        const auto end = std::min(list.find_first_of(": ", start), list.size());
        if (list.compare(start, end - start, hook) == 0) {
            return list;
        }
        start = end + 1;
    }
    return list.empty() ? hook : list + ":" + hook;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(
            stderr,
            "Usage: yarrow-run PROGRAM [ARGUMENTS...]\n"
            "Starts an e-mail program so that Yarrow Spam Filter checks the mail it fetches by POP3.\n");
        return 2;
    }
    const std::string hook = programFolder() + "/" + interceptor::ProtectedProcesses::kHookLibrary;
    if (::access(hook.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "yarrow-run: the hook library %s cannot be read: %s\n", hook.c_str(),
                     std::strerror(errno));
        return 127;
    }
    if (hook.find_first_of(": ") != std::string::npos) {
        std::fprintf(
            stderr,
            "yarrow-run: the program folder of Yarrow Spam Filter (%s) holds a blank or a colon, which "
            "LD_PRELOAD cannot carry; install it in a folder without them\n",
            hook.c_str());
        return 127;
    }
    const auto preload = withHook(std::getenv("LD_PRELOAD"), hook);
    ::setenv("LD_PRELOAD", preload.c_str(), 1);
    ::execvp(argv[1], argv + 1);
    const int error = errno;
    std::fprintf(stderr, "yarrow-run: %s cannot be started: %s\n", argv[1], std::strerror(error));
    return error == ENOENT ? 127 : 126;
}
