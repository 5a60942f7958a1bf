#pragma once

#include <cstdint>

namespace brindle::yarrowspam {

/// The four entry points of the interceptor library (filter.so), exported by these C names:
///   int initialize(uint64_t windowHandle, const char* assertionLogPath);
///   int32_t guardProcess(uint32_t processId);   // >= 0 guarded, < 0 failure code
///   const wchar_t* getLastGuardErrorString();   // after a negative guardProcess; may be null
///   void deinitialize();                        // the last call before the library is unloaded
struct InterceptorDllExports {
    static constexpr const char* kGuardProcess = "guardProcess";
    static constexpr const char* kGetLastGuardErrorString = "getLastGuardErrorString";
    static constexpr const char* kInitialize = "initialize";
    static constexpr const char* kDeinitialize = "deinitialize";

    using GuardProcess = std::int32_t(std::uint32_t processId);
    using GetLastGuardErrorString = const wchar_t*();
    using Initialize = int(std::uint64_t windowHandle, const char* assertionLogPath);
    using Deinitialize = void();

    GuardProcess* guardProcess = nullptr;
    GetLastGuardErrorString* getLastGuardErrorString = nullptr;
    Initialize* initialize = nullptr;
    Deinitialize* deinitialize = nullptr;
};

}  // namespace brindle::yarrowspam
