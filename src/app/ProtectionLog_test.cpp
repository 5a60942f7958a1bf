/*
 * Tests that ProtectionLog writes to its stream only when the set of protected programs changes.
 * Each test builds program lists with the helper below, passes them to record(), and compares what
 * the stream received. The stream is cleared before a record call whenever a check must cover that
 * call alone.
 */
#include "app/ProtectionLog.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using brindle::yarrowspam::EmailProgram;

/// The database's programs in their order: "fetchmail", "mpop", "mutt"; `protectedMask` marks them.
std::vector<EmailProgram> programs(const std::vector<bool>& protectedMask) {
    std::vector<EmailProgram> list{{"fetchmail", "fetchmail"}, {"mpop", "mpop"}, {"mutt", "Mutt"}};
    // The mask may be shorter than the list; programs past its end are left as constructed.
    for (std::size_t i = 0; i < protectedMask.size(); ++i) {
        list[i].setProtected(protectedMask[i]);
    }
    return list;
}

TEST(ProtectionLogTest, WritesALineOnlyWhenTheProtectedProgramsChange) {
    struct Step {
        std::vector<bool> protectedMask;
        const char* expected;  // what this step writes
    };
    // Each step's expectation depends on the step before it. A line appears when the protected set
    // differs from the last one recorded, and "none." is written once when the last protection
    // goes. An all-false list at the very start writes nothing.
    const Step steps[] = {
        {{false, false, false}, ""},  // a start without protection stays silent
        {{true, false, false}, "Protected e-mail programs: fetchmail.\n"},
        {{true, false, false}, ""},  // an unrelated refresh
        {{true, true, true}, "Protected e-mail programs: fetchmail, mpop, Mutt.\n"},
        {{false, true, true}, "Protected e-mail programs: mpop, Mutt.\n"},
        {{false, false, false}, "Protected e-mail programs: none.\n"},
        {{false, false, false}, ""},
    };
    std::ostringstream out;
    ProtectionLog log(out);
    for (const Step& step : steps) {
        // Clearing the stream keeps each step's check to what this record call alone wrote.
        out.str("");
        log.record(programs(step.protectedMask));
        EXPECT_EQ(step.expected, out.str());
    }
}

TEST(ProtectionLogTest, AnErrorIsNotProtection) {
    std::ostringstream out;
    ProtectionLog log(out);
    std::vector<EmailProgram> list = programs({false, false, false});
    // An error on an unprotected program leaves the protected set empty, so nothing is written.
    list[0].setError("This e-mail program has not fetched mail through Yarrow Spam Filter yet.");
    log.record(list);
    EXPECT_EQ("", out.str());
}

TEST(ProtectionLogTest, ARemovedProgramLeavesTheList) {
    std::ostringstream out;
    ProtectionLog log(out);
    log.record(programs({true, true, false}));
    out.str("");
    std::vector<EmailProgram> list = programs({true, true, false});
    // Dropping fetchmail removes it from the logged names, even though mpop keeps the same flag.
    list.erase(list.begin());
    log.record(list);
    EXPECT_EQ("Protected e-mail programs: mpop.\n", out.str());
}

}  // namespace
