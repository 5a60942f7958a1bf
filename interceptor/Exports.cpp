// The four entry points of filter.so; everything else in the library is hidden (exports.map).
#include <cstdint>

#include "interceptor/Interceptor.h"

namespace {

interceptor::Interceptor& theInterceptor() {
    // Destroyed when the library is unloaded or the process exits; it stops the proxy if the
    // application did not.
    static interceptor::Interceptor instance;
    return instance;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int initialize(std::uint64_t windowHandle,
                                                      const char* assertionLogPath) {
    try {
        return theInterceptor().initialize(windowHandle, assertionLogPath);
    } catch (...) {
        return -1;
    }
}

__attribute__((visibility("default"))) std::int32_t guardProcess(std::uint32_t processId) {
    try {
        return theInterceptor().guardProcess(processId);
    } catch (...) {
        return interceptor::Interceptor::kNotThroughFilter;
    }
}

__attribute__((visibility("default"))) const wchar_t* getLastGuardErrorString() {
    return theInterceptor().lastGuardError();
}

__attribute__((visibility("default"))) void deinitialize() {
    try {
        theInterceptor().deinitialize();
    } catch (...) {
        // Nothing is left to tell: the application unloads the library next.
    }
}
}
