/*
 * Runs the same reads over a borrowed and an owned copy of six bytes, one of them a zero byte, to
 * show that both constructors behave alike.
 */
#include "support/io/MemoryReadFile.h"

#include <gtest/gtest.h>

#include <string>

#include "support/exceptions/Exceptions.h"

namespace {

using io::filesystem::Bytes;
using io::filesystem::MemoryReadFile;

TEST(MemoryReadFileTest, ReadsOwnOrBorrowedBytesExactlyOrAsFarAsTheyGo) {
    const Bytes bytes{'F', 'r', 'o', 'm', '\0', 'x'};
    MemoryReadFile borrowed(bytes);
    MemoryReadFile owned{Bytes(bytes)};
    for (MemoryReadFile* file : {&borrowed, &owned}) {
        EXPECT_EQ(file->remaining(), 6u);
        char piece[8] = {};
        file->read(piece, 4);
        EXPECT_EQ(std::string(piece, 4), "From");
        EXPECT_EQ(file->readUpTo(piece, sizeof piece), 2u);
        EXPECT_EQ(std::string(piece, 2), std::string("\0x", 2));
        EXPECT_EQ(file->remaining(), 0u);
        EXPECT_EQ(file->readUpTo(piece, sizeof piece), 0u);
        // A zero-byte read at the end does not raise; only asking for more than remains does, and
        // it carries the end-of-file text.
        file->read(piece, 0);
        try {
            file->read(piece, 1);
            ADD_FAILURE() << "read past the end";
        } catch (const exceptions::LoadFileExceptionImpl& e) {
            EXPECT_STREQ(e.what(), "Tried to read past the end of the file.");
        }
    }
}

}  // namespace
