#include "interceptor/AssertionLog.h"

#include <ctime>
#include <fstream>

namespace interceptor {

void AssertionLog::report(std::string_view text) {
    char occurred[64] = "unknown time";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) != nullptr) {
        std::strftime(occurred, sizeof occurred, "%Y-%m-%d %H:%M:%S", &local);
    }
    const std::string block = std::string("----------------------------------------\n") +
                              "Interceptor report: " + std::string(text) + "\nOccurred: " + occurred +
                              "\n----------------------------------------\n\n";
    const std::lock_guard lock(_mutex);
    if (_path.empty()) {
        return;
    }
    std::ofstream file(_path, std::ios::binary | std::ios::app);
    file << block;
}

}  // namespace interceptor
