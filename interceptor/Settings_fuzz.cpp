// Feeds arbitrary text to Settings::applyFile, as a hand-edited interceptor.conf. Whatever the text, every
// setting stays within the bounds the proxy relies on (ports 1 to 65535, positive time-outs and message
// limit), and the same text applied twice gives the same settings and the same problems.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "interceptor/Settings.h"

namespace {

bool withinBounds(const interceptor::Settings& settings) {
    if (settings.port == 0 || settings.verdictTimeoutMs < 1 || settings.upstreamTimeoutMs < 1 ||
        settings.clientIdleTimeoutMs < 1 || settings.maxMessageBytes < 1) {
        return false;
    }
    for (const auto port : settings.implicitTlsPorts) {
        if (port == 0) {
            return false;
        }
    }
    return true;
}

bool same(const interceptor::Settings& a, const interceptor::Settings& b) {
    return a.port == b.port && a.verdictTimeoutMs == b.verdictTimeoutMs &&
           a.maxMessageBytes == b.maxMessageBytes && a.implicitTlsPorts == b.implicitTlsPorts &&
           a.caFile == b.caFile && a.upstreamTimeoutMs == b.upstreamTimeoutMs &&
           a.clientIdleTimeoutMs == b.clientIdleTimeoutMs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    interceptor::Settings first;
    const auto problems = first.applyFile(text);
    if (!withinBounds(first)) {
        std::abort();
    }
    interceptor::Settings second;
    if (second.applyFile(text) != problems || !same(first, second)) {
        std::abort();
    }
    // Applying the text again over its own result changes nothing: each key keeps its last valid value.
    interceptor::Settings twice = first;
    if (twice.applyFile(text) != problems || !same(first, twice)) {
        std::abort();
    }
    return 0;
}
