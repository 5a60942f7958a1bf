/*
 * Encodes and decodes the delivery frame's fixed parts one byte at a time: a 12-byte header made
 * of the 8-byte dwData followed by the 4-byte cbData, and an 8-byte reply that carries the
 * LRESULT, each least significant byte first.
 */
#include "platform/window/CopyDataFrame.h"

namespace windows::window {
namespace {

// Little-endian whatever the host's byte order, so the layout is the documented one everywhere.
template <std::size_t N>
void putLittleEndian(unsigned char* out, std::uint64_t value) {
    // Byte i takes bits 8i to 8i+7; for example, 0x0C0B0A09 in four bytes becomes 09 0A 0B 0C.
    for (std::size_t i = 0; i < N; ++i) {
        out[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

template <std::size_t N>
std::uint64_t getLittleEndian(const unsigned char* in) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < N; ++i) {
        // Each byte is widened to 64 bits before the shift, so shifts up to 56 do not overflow an
        // int.
        value |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    }
    return value;
}

}  // namespace

CopyDataFrame::HeaderBytes CopyDataFrame::encodeHeader(const Header& header) {
    HeaderBytes bytes{};
    putLittleEndian<8>(bytes.data(), header.dwData);
    putLittleEndian<4>(bytes.data() + 8, header.cbData);
    return bytes;
}

CopyDataFrame::Header CopyDataFrame::decodeHeader(const HeaderBytes& bytes) {
    // A 4-byte read is at most 0xFFFFFFFF, so narrowing it to uint32_t loses nothing.
    return {getLittleEndian<8>(bytes.data()),
            static_cast<std::uint32_t>(getLittleEndian<4>(bytes.data() + 8))};
}

CopyDataFrame::ReplyBytes CopyDataFrame::encodeReply(LRESULT result) {
    ReplyBytes bytes{};
    // Going through uint64_t keeps the two's-complement bits, so -1 becomes eight 0xFF bytes and
    // decodeReply turns them back into -1.
    putLittleEndian<8>(bytes.data(), static_cast<std::uint64_t>(result));
    return bytes;
}

LRESULT CopyDataFrame::decodeReply(const ReplyBytes& bytes) {
    return static_cast<LRESULT>(getLittleEndian<8>(bytes.data()));
}

}  // namespace windows::window
