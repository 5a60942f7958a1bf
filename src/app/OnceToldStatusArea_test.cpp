// A missing tray host is told once per user: the first failing add raises and leaves the marker, later
// ones are silent; a marker that cannot be written means telling again.

#include "app/OnceToldStatusArea.h"

#include <gtest/gtest.h>

#include "platform/statusarea/HeadlessStatusArea.h"
#include "support/MemoryFileSystem.h"
#include "support/exceptions/Exceptions.h"

namespace {

constexpr const char* kMarker = "/data/system/notrayhost";

class OnceToldStatusAreaTest : public ::testing::Test {
  protected:
    windows::window::HeadlessStatusArea icon{5, 0x8001, "Click to open Test."};
    testsupport::MemoryFileSystem files;
    OnceToldStatusArea area{icon, kMarker, files, files};
};

TEST_F(OnceToldStatusAreaTest, TheFirstFailureIsToldAndLaterOnesAreSilent) {
    area.attach(42);
    EXPECT_THROW(area.add(), exceptions::StatusAreaException);
    EXPECT_TRUE(files.exists(kMarker));
    EXPECT_NO_THROW(area.add());
    EXPECT_FALSE(area.exists());
}

TEST_F(OnceToldStatusAreaTest, AMarkerThatCannotBeWrittenMeansTellingAgain) {
    files.failingPaths.insert(kMarker);
    area.attach(42);
    EXPECT_THROW(area.add(), exceptions::StatusAreaException);
    EXPECT_THROW(area.add(), exceptions::StatusAreaException);
}

}  // namespace
