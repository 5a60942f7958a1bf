// yarrow send's command line and its answer when no application runs. Deliveries to the running
// application are tested end to end (tests/e2e/app_e2e.sh).

#include "tools/SendCommand.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>

#include "support/TempFolder.h"
#include "tools/YarrowCommand.h"
#include "tools/YarrowOptions.h"

namespace tools {
namespace {

// Runs one fresh SendCommand whose standard input holds a short POP3-style retrieval, captures
// both output streams and returns the exit status.
int send(const std::vector<std::string>& arguments, std::string& out, std::string& err) {
    std::istringstream in("+OK\r\nSubject: x\r\n\r\nbody\r\n.\r\n");
    std::ostringstream outStream;
    std::ostringstream errStream;
    const int status = SendCommand(in, outStream, errStream).run(arguments);
    out = outStream.str();
    err = errStream.str();
    return status;
}

TEST(SendCommandTest, ABadCommandLineNamesTheReasonAndTheUsage) {
    // Each case pairs a command line with the exact reason _parse gives. Every case must exit with
    // kUsage, write the reason followed by the usage text, and print nothing. The last two numbers
    // are a minus sign and one past the largest unsigned 64-bit value.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{}, "send needs a message (a file, or - for standard input)"},
        {{"a", "b"}, "send takes one message"},
        {{"--kind"}, "--kind needs a value"},
        {{"--kind", "x", "-"}, "--kind takes a number from 0 to 18446744073709551615, not 'x'"},
        {{"--kind", "-1", "-"}, "--kind takes a number from 0 to 18446744073709551615, not '-1'"},
        {{"--kind", "18446744073709551616", "-"},
         "--kind takes a number from 0 to 18446744073709551615, not '18446744073709551616'"},
        {{"--pop3", "-"}, "unknown option '--pop3'"},
    };
    for (const auto& [arguments, reason] : cases) {
        std::string out;
        std::string err;
        EXPECT_EQ(send(arguments, out, err), YarrowCommand::kUsage) << reason;
        EXPECT_EQ(err, std::string("yarrow: ") + reason + "\n" + YarrowOptions::kUsage);
        EXPECT_EQ(out, "");
    }
}

TEST(SendCommandTest, WithoutARunningApplicationItSaysSoAndFails) {
    // An empty temporary runtime folder holds no running application. The variable is put back, or
    // removed if it was unset, before the checks run.
    testsupport::TempFolder runtime;
    const char* saved = getenv("XDG_RUNTIME_DIR");
    const std::string previous = saved != nullptr ? saved : "";
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    std::string out;
    std::string err;
    // Standard input is read without trouble, so the failure can only come from looking up the
    // application.
    const int status = send({"--", "-"}, out, err);
    saved != nullptr ? setenv("XDG_RUNTIME_DIR", previous.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");

    EXPECT_EQ(status, YarrowCommand::kFailure);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err.rfind("yarrow: Yarrow Spam Filter is not running: ", 0), 0u) << err;
}

TEST(SendCommandTest, AMissingFileIsAFailureNotADelivery) {
    std::string out;
    std::string err;
    // The file is loaded before any application is looked up, so the missing file is the failure
    // reported, and its path appears in the message.
    EXPECT_EQ(send({"/nonexistent/message"}, out, err), YarrowCommand::kFailure);
    EXPECT_NE(err.find("/nonexistent/message"), std::string::npos) << err;
}

}  // namespace
}  // namespace tools
