/*
 * Tests NamedMutexImpl in a fresh temporary folder per test. Child processes that run registered
 * roles hold, or try to take, the same lock. The tests cover holders in one process, holders in
 * another process, descriptor inheritance by started programs, and the errors for bad names and
 * missing folders.
 */
#include "platform/window/NamedMutexImpl.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/window/WindowExceptions.h"
#include "platform/window/testing/ChildProcess.h"
#include "support/TempFolder.h"
#include "support/exceptions/Exceptions.h"
#include "support/exceptions/SystemErrorText.h"

namespace windows::window {
namespace {

using testing::ChildProcess;

// Child: takes the single-instance mutex in a folder, says whether it got it, holds it until told.
const testing::ChildRole holdMutex("hold-mutex", [](const std::vector<std::string>& arguments) {
    // The child reports "held" or "exists", then keeps the mutex until its input closes.
    NamedMutexImpl mutex(arguments.at(0), NamedMutexImpl::kSingleInstanceName);
    testing::writeLine(mutex.alreadyExists() ? "exists" : "held");
    testing::waitForEndOfInput();
    return 0;
});

const testing::ChildRole idle("idle", [](const std::vector<std::string>&) {
    testing::writeLine("started");
    testing::waitForEndOfInput();
    return 0;
});

class NamedMutexTest : public ::testing::Test {
  protected:
    std::string folder() const { return temp.path().string(); }
    testsupport::TempFolder temp;
};

// flock locks belong to the open file, so a second open in the same process conflicts with the
// first.
TEST_F(NamedMutexTest, OneHolderAtATimeInThisProcess) {
    {
        NamedMutexImpl first(folder(), NamedMutexImpl::kSingleInstanceName);
        EXPECT_FALSE(first.alreadyExists());
        EXPECT_EQ(first.path(), temp.file("SPAM_FILTER_IS_ALREADY_RUNNING_NAME.lock"));
        NamedMutexImpl second(folder(), NamedMutexImpl::kSingleInstanceName);
        EXPECT_TRUE(second.alreadyExists());
        NamedMutexImpl otherName(folder(), "SOMETHING_ELSE");
        EXPECT_FALSE(otherName.alreadyExists());
    }
    // The lock is free again once the earlier holders are destroyed at the end of the block.
    NamedMutexImpl afterwards(folder(), NamedMutexImpl::kSingleInstanceName);
    EXPECT_FALSE(afterwards.alreadyExists());
}

TEST_F(NamedMutexTest, AHolderInAnotherProcessRefusesUsUntilItEnds) {
    {
        ChildProcess child("hold-mutex", {folder()});
        ASSERT_EQ(child.readLine(), "held");
        // While the child holds the lock, a new mutex here finds it taken.
        EXPECT_TRUE(NamedMutexImpl(folder(), NamedMutexImpl::kSingleInstanceName).alreadyExists());
        child.closeInput();
        // After the child exits, its lock is gone even though the file stays.
        EXPECT_EQ(child.wait(), 0);
    }
    NamedMutexImpl mine(folder(), NamedMutexImpl::kSingleInstanceName);
    EXPECT_FALSE(mine.alreadyExists());
    ChildProcess second("hold-mutex", {folder()});
    EXPECT_EQ(second.readLine(), "exists");
}

// The child starts while the lock is held. Dropping our holder frees the lock, showing the child
// holds no inherited copy of the locked descriptor.
TEST_F(NamedMutexTest, ProgramsWeStartDoNotInheritTheLock) {
    auto mine = std::make_unique<NamedMutexImpl>(folder(), NamedMutexImpl::kSingleInstanceName);
    ChildProcess child("idle", {});
    ASSERT_EQ(child.readLine(), "started");
    mine.reset();
    EXPECT_FALSE(NamedMutexImpl(folder(), NamedMutexImpl::kSingleInstanceName).alreadyExists());
}

TEST_F(NamedMutexTest, NamesThatAreNoFileNamesAndMissingFoldersAreErrors) {
    // "a/b" exercises the slash check; each name must be refused with the exact message.
    for (const std::string name : {"", ".", "..", "a/b"}) {
        try {
            NamedMutexImpl mutex(folder(), name);
            FAIL() << name;
        } catch (const exceptions::IllegalArgumentException& e) {
            EXPECT_EQ(std::string(e.what()), "The mutex name '" + name + "' is not a plain file name.");
        }
    }
    try {
        // open fails with ENOENT in a missing folder, and the message joins kOpenFailedText, the
        // name, ": ", the path, ".\n\n" and the system error text.
        NamedMutexImpl mutex(folder() + "/missing", "M");
        FAIL() << "locked in a missing folder";
    } catch (const exceptions::NamedMutexException& e) {
        EXPECT_EQ(std::string(e.what()), NamedMutexImpl::kOpenFailedText + std::string("M: ") + folder() +
                                             "/missing/M.lock.\n\n" + exceptions::systemErrorText(ENOENT));
    }
}

}  // namespace
}  // namespace windows::window
