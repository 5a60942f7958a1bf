#include "support/database/DatabaseWriter.h"

#include "support/debug/Assertion.h"
#include "support/io/LittleEndian.h"

namespace util::database {

void DatabaseWriter::putPrimitive(std::int32_t value) {
    putPrimitive(static_cast<std::uint32_t>(value));
}

void DatabaseWriter::putPrimitive(std::uint32_t value) {
    io::appendLittleEndian(_out, value);
}

void DatabaseWriter::putPrimitive(std::uint8_t value) {
    _out.push_back(static_cast<char>(value));
}

void DatabaseWriter::putString(std::string_view text) {
    putCharStream(text.data(), text.size());
}

void DatabaseWriter::putCharStream(const char* data, std::size_t length) {
    // A length field cannot say more than 2 GB; such a field would be read back as corrupt.
    DEBUG_ASSERT_DESCRIBED(length <= 0x7FFFFFFFu, "A record longer than 2 GB cannot be stored.");
    putPrimitive(static_cast<std::uint32_t>(length));
    _out.insert(_out.end(), data, data + length);
}

}  // namespace util::database
