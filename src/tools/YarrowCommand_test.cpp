// The yarrow command over real files: a program folder with its enciphered configuration and template,
// the per-user folder under a temporary XDG_DATA_HOME, and the single-instance lock under a temporary
// XDG_RUNTIME_DIR.

#include "tools/YarrowCommand.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file/LoadFileImpl.h"
#include "platform/file/SaveFileImpl.h"
#include "platform/window/NamedMutexImpl.h"
#include "platform/window/RuntimeFolder.h"
#include "support/TempFolder.h"
#include "support/encryption/ConfigurationKey.h"
#include "support/encryption/CryptoSaveFileImpl.h"
#include "support/encryption/TEAStreamCipherImpl.h"

namespace tools {
namespace {

constexpr const char* kTemplate =
    "<?xml version=\"1.0\"?>\n<UserConfig>\n  <SpamSensitivity>4</SpamSensitivity>\n"
    "  <TrainedOnGood>0</TrainedOnGood>\n  <TrainedOnSpam>7</TrainedOnSpam>\n</UserConfig>\n";

std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Lines split at tabs.
std::vector<std::vector<std::string>> table(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream fieldsIn(line);
        for (std::string field; std::getline(fieldsIn, field, '\t');) {
            fields.push_back(field);
        }
        lines.push_back(fields);
    }
    return lines;
}

void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class YarrowCommandTest : public ::testing::Test {
  protected:
    YarrowCommandTest() {
        std::filesystem::create_directories(program.path() / "system");
        const std::string config =
            "<?xml version=\"1.0\"?><AppConfig><ProductName>Yarrow Spam Filter</ProductName>"
            "<Version>9.99</Version></AppConfig>";
        encryption::tea::TEAStreamCipherImpl cipher(encryption::kConfigurationKey);
        io::filesystem::SaveFileImpl plain;
        io::filesystem::CryptoSaveFileImpl(cipher, plain)
            .save(program.file("system/config.cfg"), io::filesystem::Bytes(config.begin(), config.end()));
        write(program.file("system/defaultuserconfig.cfg"), kTemplate);
        std::filesystem::create_directories(home.path() / "run");
        std::filesystem::permissions(home.path() / "run", std::filesystem::perms::owner_all);
        ::setenv("XDG_DATA_HOME", home.file("data").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", home.file("run").c_str(), 1);
        write(files.file("spam1"), "buy cheap pills now cheap pills");
        write(files.file("spam2"), "cheap pills cheap watches now");
        write(files.file("good1"), "meeting agenda for monday attached");
        write(files.file("good2"), "the agenda for the monday meeting");
    }

    int run(const std::vector<std::string>& arguments, const std::string& input = "") {
        std::istringstream in(input);
        out.str("");
        err.str("");
        YarrowCommand command(program.path().string(), in, out, err);
        return command.run(arguments);
    }

    std::string userFile(const std::string& name) const {
        return home.file("data") + "/brindlehq/Yarrow Spam Filter 9.99/" + name;
    }

    testsupport::TempFolder program;
    testsupport::TempFolder home;
    testsupport::TempFolder files;
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(YarrowCommandTest, TrainClassifyAndInfoOnANamedTrainingFile) {
    const std::string training = files.file("t.dat");
    ASSERT_EQ(run({"train", "--spam", "--training", training, files.file("spam1"), files.file("spam2")}), 0)
        << err.str();
    EXPECT_EQ(out.str(), "Trained 2 messages as spam.\n");
    ASSERT_EQ(run({"train", "--good", "--training", training, "-"}, "meeting agenda for monday"), 0)
        << err.str();
    EXPECT_EQ(out.str(), "Trained 1 message as good.\n");

    ASSERT_EQ(run({"info", "--training", training}), 0) << err.str();
    EXPECT_EQ(out.str(), "good\t4\t4\nspam\t5\t11\n");

    // Trained this little, probabilities stay close to one half; cutoff 1 (0.5) still tells them apart.
    ASSERT_EQ(run({"classify", "--training", training, "--cutoff", "1", files.file("spam1"), "-"}, "agenda"),
              0)
        << err.str();
    const std::vector<std::vector<std::string>> lines = table(out.str());
    ASSERT_EQ(lines.size(), 2u) << out.str();
    EXPECT_EQ(lines[0][1], "Spam");
    EXPECT_EQ(lines[0][2], files.file("spam1"));
    EXPECT_EQ(lines[1][1], "Good");
    EXPECT_EQ(lines[1][2], "-");
    EXPECT_GT(std::stod(lines[0][0]), 0.5);
    EXPECT_LT(std::stod(lines[0][0]), 0.501);  // 4 distinct good tokens of the 4000 that count fully
    EXPECT_LT(std::stod(lines[1][0]), 0.5);
    EXPECT_EQ(lines[0][0].size(), 12u);  // ten significant digits

    ASSERT_EQ(run({"classify", "--training", training, "--cutoff", "7", "--raw", files.file("spam1")}), 0);
    const std::vector<std::string> raw = table(out.str()).at(0);
    ASSERT_EQ(raw.size(), 5u) << out.str();
    EXPECT_EQ(raw[1], "Good");
    EXPECT_LT(std::stod(raw[2]), std::stod(raw[3]));
    EXPECT_NEAR(std::stod(raw[2]) + std::stod(raw[3]), 1.0, 1e-9);
    EXPECT_EQ(raw[4], files.file("spam1"));
    EXPECT_FALSE(std::filesystem::exists(home.file("data")));  // the user's files were left alone
}

TEST_F(YarrowCommandTest, TrainingTheUsersFilesPreparesThemAndCountsTheMessages) {
    ASSERT_EQ(run({"classify", files.file("good1")}), 0) << err.str();  // nothing trained yet: 0.5
    EXPECT_EQ(out.str(), "0.5\tGood\t" + files.file("good1") + "\n");

    ASSERT_EQ(run({"train", "--spam", files.file("spam1"), files.file("spam2")}), 0) << err.str();
    EXPECT_TRUE(std::filesystem::is_directory(userFile("training")));
    EXPECT_TRUE(std::filesystem::is_directory(userFile("log")));
    EXPECT_TRUE(std::filesystem::exists(userFile("system/training.dat")));
    const std::string config = read(userFile("system/defaultuserconfig.cfg"));
    EXPECT_NE(config.find("<TrainedOnSpam>9</TrainedOnSpam>"), std::string::npos) << config;
    EXPECT_NE(config.find("<TrainedOnGood>0</TrainedOnGood>"), std::string::npos) << config;

    ASSERT_EQ(run({"info"}), 0) << err.str();
    EXPECT_EQ(out.str(), "good\t0\t0\nspam\t5\t11\n");
}

TEST_F(YarrowCommandTest, TrainingFailsBeforeAnythingChangesWhenTheUsersSettingsCannotBeCounted) {
    ASSERT_EQ(run({"train", "--spam", files.file("spam1")}), 0) << err.str();
    const std::string training = read(userFile("system/training.dat"));
    const struct {
        const char* name;
        const char* settings;
    } cases[] = {
        {"not XML", "<UserConfig><TrainedOnGood>0</Trained"},
        {"no count of good messages", "<UserConfig><TrainedOnSpam>1</TrainedOnSpam></UserConfig>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(userFile("system/defaultuserconfig.cfg"), c.settings);
        EXPECT_EQ(run({"train", "--good", files.file("good1")}), 2);
        EXPECT_EQ(err.str().rfind("yarrow: ", 0), 0u) << err.str();
        EXPECT_EQ(read(userFile("system/training.dat")), training)
            << "a retry would train the messages twice";
        EXPECT_EQ(read(userFile("system/defaultuserconfig.cfg")), c.settings);
    }
}

TEST_F(YarrowCommandTest, TheTrainedCountStopsAtItsLargestValue) {
    ASSERT_EQ(run({"train", "--spam", files.file("spam1")}), 0) << err.str();
    write(
        userFile("system/defaultuserconfig.cfg"),
        "<UserConfig><TrainedOnGood>0</TrainedOnGood><TrainedOnSpam>2147483646</TrainedOnSpam></UserConfig>");
    ASSERT_EQ(run({"train", "--spam", files.file("spam1"), files.file("spam2")}), 0) << err.str();
    const std::string config = read(userFile("system/defaultuserconfig.cfg"));
    EXPECT_NE(config.find("<TrainedOnSpam>2147483647</TrainedOnSpam>"), std::string::npos) << config;
}

TEST_F(YarrowCommandTest, TheUsersFilesAreNotChangedWhileTheApplicationRuns) {
    const windows::window::NamedMutexImpl application(
        windows::window::RuntimeFolder::fromEnvironment().prepare(),
        windows::window::NamedMutexImpl::kSingleInstanceName);
    ASSERT_FALSE(application.alreadyExists());
    EXPECT_EQ(run({"train", "--good", files.file("good1")}), 2);
    EXPECT_EQ(err.str(),
              "yarrow: Yarrow Spam Filter is running and owns the training. Close it first, or name other "
              "training data with --training.\n");
    EXPECT_FALSE(std::filesystem::exists(userFile("system")));

    // Reading is fine, and so is training other files.
    EXPECT_EQ(run({"classify", "--cutoff", "4", files.file("good1")}), 0) << err.str();
    EXPECT_EQ(run({"train", "--good", "--training", files.file("other.dat"), files.file("good1")}), 0);
}

TEST_F(YarrowCommandTest, FailuresChangeNothingAndExitWithTwo) {
    const std::string training = files.file("t.dat");
    ASSERT_EQ(run({"train", "--spam", "--training", training, files.file("spam1")}), 0);
    const std::string before = read(training);

    EXPECT_EQ(run({"train", "--good", "--training", training, files.file("good1"), files.file("missing")}),
              2);
    EXPECT_EQ(
        err.str().rfind("yarrow: An error occurred when trying to open the file for reading.\nFilename: '" +
                            files.file("missing") + "'. ",
                        0),
        0u)
        << err.str();
    EXPECT_EQ(read(training), before);

    // classify reports a missing message and goes on with the others.
    EXPECT_EQ(run({"classify", "--training", training, "--cutoff", "4", files.file("missing"),
                   files.file("good1")}),
              2);
    EXPECT_EQ(out.str(), "0.5\tGood\t" + files.file("good1") + "\n");

    write(files.file("corrupt.dat"), std::string("\x03\0\0\0\x01\0\0\0", 8));
    EXPECT_EQ(run({"info", "--training", files.file("corrupt.dat")}), 2);
    EXPECT_EQ(err.str().rfind("yarrow: ", 0), 0u);
    EXPECT_GT(err.str().size(), 10u);
    EXPECT_TRUE(out.str().empty());

    EXPECT_EQ(run({"info", "--training", files.file("none.dat")}), 2);
    EXPECT_NE(err.str().find(files.file("none.dat")), std::string::npos);
}

TEST_F(YarrowCommandTest, UsageAndHelp) {
    EXPECT_EQ(run({"train", "--good"}), 1);
    EXPECT_EQ(err.str(), std::string("yarrow: train needs at least one message\n") + YarrowOptions::kUsage);
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_EQ(out.str(), std::string(YarrowOptions::kUsage) + "\n" + YarrowOptions::kHelp);
}

}  // namespace
}  // namespace tools
