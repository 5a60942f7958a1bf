/*
 * Checks the classifier assertion text with and without a description. Also checks that reporting
 * hands exactly that text, once, to a handler installed for the test's scope.
 */
#include "support/debug/ClassifierAssertion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/RecordingAssertionHandler.h"
#include "support/debug/AssertionHandler.h"

namespace {

TEST(ClassifierAssertionTest, ComposesTheTextWithTheDescriptionOnlyWhenThereIsOne) {
    struct Case {
        const char* description;
        const char* expected;
    };
    // The two cases differ only in the description, so the expected texts show that the space and
    // description appear only when it is non-empty, while the line end closes both.
    const Case cases[] = {
        {"", "A classifier assertion failed: ClassifierImpl failure in file ClassifierImpl (200)\n"},
        {"There should be zero or more classes to read from the training data.",
         "A classifier assertion failed: ClassifierImpl failure in file ClassifierImpl (200) There should be "
         "zero "
         "or more classes to read from the training data.\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            debug::classifierAssertionText("ClassifierImpl failure", c.description, "ClassifierImpl", 200),
            c.expected);
    }
}

TEST(ClassifierAssertionTest, GoesToTheInstalledHandlerAsItIs) {
    testsupport::RecordingAssertionHandler handler;
    // For this scope the installer makes the recording handler the current one, so
    // reportClassifierAssertion reaches it instead of the program's handler.
    debug::AssertionHandlerInitializer installer(handler);
    debug::reportClassifierAssertion("count > 0", "", "MemoryLane", 93);
    // Exactly one report: composing and reporting do not pass the text on twice.
    ASSERT_EQ(handler.reports.size(), 1u);
    EXPECT_EQ(handler.reports[0], "A classifier assertion failed: count > 0 in file MemoryLane (93)\n");
}

}  // namespace
