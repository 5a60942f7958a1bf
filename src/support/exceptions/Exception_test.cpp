/*
 * Checks that exception texts are kept and cut at 4095 characters, that derived classes are caught
 * through their bases, and how error codes become system error text.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/exceptions/Exceptions.h"
#include "support/exceptions/SystemErrorText.h"

namespace {

using exceptions::Exception;

TEST(ExceptionTest, KeepsTextAndCutsAt4095Characters) {
    EXPECT_STREQ(exceptions::ClassifierException("short").what(), "short");

    // 5000 characters exceed kMaxText, so the first 4095 are kept and the NUL takes the last
    // buffer slot.
    const std::string longText(5000, 'x');
    const exceptions::LoadFileExceptionImpl cut(longText);
    EXPECT_EQ(std::string(cut.what()), std::string(4095, 'x'));
}

TEST(ExceptionTest, DerivedClassesAreCaughtThroughTheirBases) {
    try {
        throw exceptions::CommandLineConverterException("odd quotes");
    } catch (const exceptions::RuntimeException& e) {
        EXPECT_STREQ(e.what(), "odd quotes");
    }
    try {
        throw exceptions::LoadFileSharingViolationException("shared");
    } catch (const exceptions::IOException& e) {
        EXPECT_STREQ(e.what(), "shared");
    }
}

TEST(SystemErrorTextTest, FormatsKnownAndUnknownCodes) {
    EXPECT_EQ(exceptions::systemErrorText(ENOENT),
              "System error message: No such file or directory. Error code: 2.");
    // The test expects a negative code to get the fallback wording.
    EXPECT_EQ(exceptions::systemErrorText(-7),
              "System error message: Error message not found. Error code: -7.");
    // lastSystemErrorText reads errno at the call, so setting errno just before gives a known
    // code.
    errno = EACCES;
    EXPECT_EQ(exceptions::lastSystemErrorText(), "System error message: Permission denied. Error code: 13.");
}

}  // namespace
