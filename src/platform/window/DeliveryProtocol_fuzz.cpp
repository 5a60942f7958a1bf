// Feeds arbitrary bytes to the delivery protocol's decoders, as any process of the user can write them
// to the delivery socket or leave them as names in the rendezvous folder. The input is cut into a frame
// header (12 bytes), a reply (8 bytes) and a socket file name (the rest). Decoded headers and replies
// encode back to the same bytes; a header announcing more than the limit would be refused unread. A
// socket name is accepted only as decimal digits with ".sock", and its handle names its socket again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/window/DeliveryProtocol.h"

namespace delivery = windows::window::delivery;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Frame = delivery::Frame;
    Frame::HeaderBytes header{};
    std::copy_n(data, std::min(size, header.size()), header.begin());
    const Frame::Header decoded = Frame::decodeHeader(header);
    if (Frame::encodeHeader(decoded) != header) {
        std::abort();
    }
    const std::size_t afterHeader = std::min(size, header.size());
    Frame::ReplyBytes reply{};
    std::copy_n(data + afterHeader, std::min(size - afterHeader, reply.size()), reply.begin());
    if (Frame::encodeReply(Frame::decodeReply(reply)) != reply) {
        std::abort();
    }
    const std::size_t afterReply = std::min(size, afterHeader + reply.size());
    const std::string_view name(reinterpret_cast<const char*>(data) + afterReply, size - afterReply);
    if (const auto handle = delivery::windowOfSocketName(name)) {
        const std::string_view digits = name.substr(0, name.size() - delivery::kSocketSuffix.size());
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos ||
            delivery::windowOfSocketName(delivery::socketName(*handle)) != handle) {
            std::abort();
        }
    }
    return 0;
}
