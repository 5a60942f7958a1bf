#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/window/Messages.h"

namespace windows::window {

/// The byte layout of a WM_COPYDATA delivery on the application's socket (docs/delivery-protocol.md):
/// a frame is dwData (u64 LE), cbData (u32 LE) and cbData payload bytes; the answer is the window
/// procedure's LRESULT (i64 LE). Shared by the server, the client and anything else that speaks it.
class CopyDataFrame {
  public:
    static constexpr std::size_t kHeaderSize = 12;
    static constexpr std::size_t kReplySize = 8;
    /// Frames announcing more payload than this are refused unread.
    static constexpr std::uint32_t kMaxPayload = 64u * 1024 * 1024;

    using HeaderBytes = std::array<unsigned char, kHeaderSize>;
    using ReplyBytes = std::array<unsigned char, kReplySize>;

    struct Header {
        std::uint64_t dwData = 0;
        std::uint32_t cbData = 0;
    };

    static HeaderBytes encodeHeader(const Header& header);
    static Header decodeHeader(const HeaderBytes& bytes);
    static ReplyBytes encodeReply(LRESULT result);
    static LRESULT decodeReply(const ReplyBytes& bytes);
};

}  // namespace windows::window
