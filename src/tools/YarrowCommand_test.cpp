// The yarrow command over real files: a program folder with its enciphered configuration and template,
// the per-user folder under a temporary XDG_DATA_HOME, and the single-instance lock under a temporary
// XDG_RUNTIME_DIR. Then over the in-memory file system, where any write can be made to fail.

#include "tools/YarrowCommand.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file/CreateDirectoryStructureImpl.h"
#include "platform/file/CreateFolderImpl.h"
#include "platform/file/ExistsFileImpl.h"
#include "platform/file/FileFinderImpl.h"
#include "platform/file/LoadFileImpl.h"
#include "platform/file/OpenFileImpl.h"
#include "platform/file/RemoveFileImpl.h"
#include "platform/file/SaveFileImpl.h"
#include "platform/window/NamedMutexImpl.h"
#include "platform/window/RuntimeFolder.h"
#include "support/MemoryFileSystem.h"
#include "support/TempFolder.h"
#include "support/encryption/ConfigurationKey.h"
#include "support/encryption/CryptoSaveFileImpl.h"
#include "support/encryption/TEAStreamCipherImpl.h"
#include "support/exceptions/Exceptions.h"

namespace tools {
namespace {

// The per-user template holds SpamSensitivity 4, TrainedOnGood 0 and TrainedOnSpam 7. So training
// two spam messages on the user's files must leave 9, and a run cancelled after one message must
// leave 8.
constexpr const char* kTemplate =
    "<?xml version=\"1.0\"?>\n<UserConfig>\n  <SpamSensitivity>4</SpamSensitivity>\n"
    "  <TrainedOnGood>0</TrainedOnGood>\n  <TrainedOnSpam>7</TrainedOnSpam>\n</UserConfig>\n";

// Reads the whole file as bytes, for comparing files before and after a command.
std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Lines split at tabs.
std::vector<std::vector<std::string>> table(const std::string& text) {
    // Each output line becomes its list of fields. In classify's output, field 0 is the
    // probability, field 1 the verdict and the last field the name.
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

// Replaces the file's whole content, creating the file if needed.
void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class YarrowCommandTest : public ::testing::Test {
  protected:
    // The program folder gets config.cfg enciphered with the same key the command deciphers with,
    // and the template as plain text. XDG_DATA_HOME and XDG_RUNTIME_DIR point into home, so the
    // user files and the lock stay inside the test's folders. The runtime folder is opened to its
    // owner only.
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
        // Four one-line messages; the spam words repeat, so their total counts differ from their
        // distinct counts.
        write(files.file("spam1"), "buy cheap pills now cheap pills");
        write(files.file("spam2"), "cheap pills cheap watches now");
        write(files.file("good1"), "meeting agenda for monday attached");
        write(files.file("good2"), "the agenda for the monday meeting");
    }

    // A new command is made for each call, so the product name and folders read by _application
    // never carry over between runs; both streams are emptied first.
    int run(const std::vector<std::string>& arguments, const std::string& input = "") {
        std::istringstream in(input);
        out.str("");
        err.str("");
        YarrowCommand command(program.path().string(), realFiles, in, out, err);
        return command.run(arguments);
    }

    // This is where the command puts the per-user files for version 9.99 under the XDG_DATA_HOME
    // set above.
    std::string userFile(const std::string& name) const {
        return home.file("data") + "/brindlehq/Yarrow Spam Filter 9.99/" + name;
    }

    testsupport::TempFolder program;
    testsupport::TempFolder home;
    testsupport::TempFolder files;
    std::ostringstream out;
    std::ostringstream err;

  private:
    io::filesystem::LoadFileImpl _loader;
    io::filesystem::SaveFileImpl _saver;
    io::filesystem::ExistsFileImpl _exists;
    io::filesystem::RemoveFileImpl _remover;
    windows::file::FileFinderImpl _finder;
    windows::file::CreateFolderImpl _createFolder;
    // Declared after _createFolder, which it is given, so that folder object is constructed first.
    windows::file::CreateDirectoryStructureImpl _createStructure{_createFolder};
    io::filesystem::OpenFileImpl _opener;

  protected:
    // Declared after the file objects it refers to, so those objects are constructed before these
    // references bind to them.
    const YarrowCommand::Files realFiles{_loader, _saver,           _exists, _remover,
                                         _finder, _createStructure, _opener};
};

TEST_F(YarrowCommandTest, TrainClassifyAndInfoOnANamedTrainingFile) {
    const std::string training = files.file("t.dat");
    // The named file does not exist yet, so train starts it empty and creates it.
    ASSERT_EQ(run({"train", "--spam", "--training", training, files.file("spam1"), files.file("spam2")}), 0)
        << err.str();
    EXPECT_EQ(out.str(), "Trained 2 messages as spam.\n");
    ASSERT_EQ(run({"train", "--good", "--training", training, "-"}, "meeting agenda for monday"), 0)
        << err.str();
    EXPECT_EQ(out.str(), "Trained 1 message as good.\n");

    ASSERT_EQ(run({"info", "--training", training}), 0) << err.str();
    // good: meeting, agenda, for and monday appear once each, giving 4 and 4. spam: buy, cheap,
    // pills, now and watches are 5 distinct words out of 6 + 5 = 11.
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
    // spam1 scores just above one half and the stdin message "agenda" just below, so cutoff 1 puts
    // them on opposite sides.
    EXPECT_GT(std::stod(lines[0][0]), 0.5);
    EXPECT_LT(std::stod(lines[0][0]), 0.501);  // 4 distinct good tokens of the 4000 that count fully
    EXPECT_LT(std::stod(lines[1][0]), 0.5);
    // %.10g prints "0." and ten digits here, which is twelve characters.
    EXPECT_EQ(lines[0][0].size(), 12u);  // ten significant digits

    // At cutoff 7, spam1 is judged Good even though its raw spam probability is above its good
    // one; the two raw values must still sum to 1.
    ASSERT_EQ(run({"classify", "--training", training, "--cutoff", "7", "--raw", files.file("spam1")}), 0);
    const std::vector<std::string> raw = table(out.str()).at(0);
    ASSERT_EQ(raw.size(), 5u) << out.str();
    EXPECT_EQ(raw[1], "Good");
    EXPECT_LT(std::stod(raw[2]), std::stod(raw[3]));
    EXPECT_NEAR(std::stod(raw[2]) + std::stod(raw[3]), 1.0, 1e-9);
    EXPECT_EQ(raw[4], files.file("spam1"));
    // Every command named its training file, so no per-user folder was created.
    EXPECT_FALSE(std::filesystem::exists(home.file("data")));  // the user's files were left alone
}

TEST_F(YarrowCommandTest, TrainingTheUsersFilesPreparesThemAndCountsTheMessages) {
    // With no user training file, classify starts from two empty classes.
    ASSERT_EQ(run({"classify", files.file("good1")}), 0) << err.str();  // nothing trained yet: 0.5
    EXPECT_EQ(out.str(), "0.5\tGood\t" + files.file("good1") + "\n");

    ASSERT_EQ(run({"train", "--spam", files.file("spam1"), files.file("spam2")}), 0) << err.str();
    EXPECT_TRUE(std::filesystem::is_directory(userFile("training")));
    EXPECT_TRUE(std::filesystem::is_directory(userFile("log")));
    EXPECT_TRUE(std::filesystem::exists(userFile("system/training.dat")));
    const std::string config = read(userFile("system/defaultuserconfig.cfg"));
    // Seven from the template plus the two messages just trained.
    EXPECT_NE(config.find("<TrainedOnSpam>9</TrainedOnSpam>"), std::string::npos) << config;
    EXPECT_NE(config.find("<TrainedOnGood>0</TrainedOnGood>"), std::string::npos) << config;

    ASSERT_EQ(run({"info"}), 0) << err.str();
    // Only spam was trained, so the good class stays empty while spam matches the named-file case.
    EXPECT_EQ(out.str(), "good\t0\t0\nspam\t5\t11\n");
}

TEST_F(YarrowCommandTest, TrainingFailsBeforeAnythingChangesWhenTheUsersSettingsCannotBeCounted) {
    // The first run creates the user's training data and settings, which the cases compare
    // against.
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
        // Replaces the user settings with ones the count cannot be read from: broken XML, or no
        // TrainedOnGood for a --good run.
        write(userFile("system/defaultuserconfig.cfg"), c.settings);
        EXPECT_EQ(run({"train", "--good", files.file("good1")}), 2);
        EXPECT_EQ(err.str().rfind("yarrow: ", 0), 0u) << err.str();
        // The count is checked before the training data is loaded, so the data file must be byte
        // for byte as before.
        EXPECT_EQ(read(userFile("system/training.dat")), training)
            << "a retry would train the messages twice";
        EXPECT_EQ(read(userFile("system/defaultuserconfig.cfg")), c.settings);
    }
}

TEST_F(YarrowCommandTest, TheTrainedCountStopsAtItsLargestValue) {
    ASSERT_EQ(run({"train", "--spam", files.file("spam1")}), 0) << err.str();
    // One below the largest 32-bit value, so adding two must stop at the largest value.
    write(
        userFile("system/defaultuserconfig.cfg"),
        "<UserConfig><TrainedOnGood>0</TrainedOnGood><TrainedOnSpam>2147483646</TrainedOnSpam></UserConfig>");
    ASSERT_EQ(run({"train", "--spam", files.file("spam1"), files.file("spam2")}), 0) << err.str();
    const std::string config = read(userFile("system/defaultuserconfig.cfg"));
    EXPECT_NE(config.find("<TrainedOnSpam>2147483647</TrainedOnSpam>"), std::string::npos) << config;
}

TEST_F(YarrowCommandTest, TheUsersFilesAreNotChangedWhileTheApplicationRuns) {
    // The test holds the single-instance lock itself, as the running application would, and the
    // assertion checks that it is the first holder.
    const windows::window::NamedMutexImpl application(
        windows::window::RuntimeFolder::fromEnvironment().prepare(),
        windows::window::NamedMutexImpl::kSingleInstanceName);
    ASSERT_FALSE(application.alreadyExists());
    // Training the user's files is refused with kFailure and the message naming the product.
    EXPECT_EQ(run({"train", "--good", files.file("good1")}), 2);
    EXPECT_EQ(err.str(),
              "yarrow: Yarrow Spam Filter is running and owns the training. Close it first, or name other "
              "training data with --training.\n");
    // The refusal comes before _prepareUserFiles, so not even the user's system folder exists.
    EXPECT_FALSE(std::filesystem::exists(userFile("system")));

    // Reading is fine, and so is training other files.
    EXPECT_EQ(run({"classify", "--cutoff", "4", files.file("good1")}), 0) << err.str();
    // Training a file named by --training takes no lock and is allowed.
    EXPECT_EQ(run({"train", "--good", "--training", files.file("other.dat"), files.file("good1")}), 0);
}

TEST_F(YarrowCommandTest, FailuresChangeNothingAndExitWithTwo) {
    const std::string training = files.file("t.dat");
    ASSERT_EQ(run({"train", "--spam", "--training", training, files.file("spam1")}), 0);
    const std::string before = read(training);

    // training.check fails on the missing file before the training data is loaded, so t.dat is
    // unchanged even though good1 came first.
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
    // Only good1 gets an output line, with score 0.5; the missing file goes to the error stream
    // and makes the status 2.
    EXPECT_EQ(out.str(), "0.5\tGood\t" + files.file("good1") + "\n");

    // These bytes do not restore as training data; info must fail with a message and print
    // nothing.
    write(files.file("corrupt.dat"), std::string("\x03\0\0\0\x01\0\0\0", 8));
    EXPECT_EQ(run({"info", "--training", files.file("corrupt.dat")}), 2);
    EXPECT_EQ(err.str().rfind("yarrow: ", 0), 0u);
    EXPECT_GT(err.str().size(), 10u);
    EXPECT_TRUE(out.str().empty());

    // info needs a named training file to exist, unlike train, which starts a missing one empty.
    EXPECT_EQ(run({"info", "--training", files.file("none.dat")}), 2);
    EXPECT_NE(err.str().find(files.file("none.dat")), std::string::npos);
}

TEST_F(YarrowCommandTest, TrainsMboxFilesAndMaildirFolders) {
    // Four mbox messages: the second has CRLF line ends, the third is damaged, and the fourth has
    // a body line quoted as ">From".
    write(files.file("spam.mbox"),
          "From a@spam.example Mon Jan  1 10:00:00 2024\nSubject: pills\n\nbuy cheap pills now\n\n"
          "From b@spam.example Mon Jan  1 10:01:00 2024\r\nSubject: watches\r\n\r\ncheap watches\r\n\r\n"
          "From c@spam.example Mon Jan  1 10:02:00 2024\n\x01\x02 damaged\n\n"
          "From d@spam.example Mon Jan  1 10:03:00 2024\nSubject: casino\n\n>From the casino");
    std::filesystem::create_directories(files.path() / "Maildir/cur");
    std::filesystem::create_directories(files.path() / "Maildir/new");
    std::filesystem::create_directories(files.path() / "Maildir/tmp");
    // Maildir messages in cur and new are trained; the half-written one in tmp is not.
    write(files.file("Maildir/cur/1.host:2,S"), "Subject: agenda\n\nmeeting agenda for monday\n");
    write(files.file("Maildir/new/2.host"), "Subject: lunch\n\nlunch on friday\n");
    write(files.file("Maildir/tmp/3.host"), "Subject: half\n\nstill being deliv");

    const std::string training = files.file("t.dat");
    ASSERT_EQ(run({"train", "--spam", "--training", training, files.file("spam.mbox")}), 0) << err.str();
    // Three of the four are trained, and the damaged part is counted as skipped and also reported
    // on the error stream.
    EXPECT_EQ(out.str(), "Trained 3 messages as spam. Skipped 1 that could not be read as messages.\n");
    EXPECT_EQ(err.str(), "yarrow: " + files.file("spam.mbox") +
                             ": skipped 1 parts that are not messages (the mailbox may be damaged).\n");
    ASSERT_EQ(run({"train", "--good", "--training", training, files.file("Maildir")}), 0) << err.str();
    EXPECT_EQ(out.str(), "Trained 2 messages as good.\n");
    EXPECT_EQ(err.str(), "");

    // The same messages one by one, as files, give the same training.
    write(files.file("m1"), "Subject: pills\n\nbuy cheap pills now\n");
    write(files.file("m2"), "Subject: watches\r\n\r\ncheap watches\r\n");
    // The fourth mbox message is written here without its quoting, so equal training data shows
    // that the mailbox reader removes it.
    write(files.file("m3"), "Subject: casino\n\nFrom the casino");
    const std::string single = files.file("single.dat");
    ASSERT_EQ(
        run({"train", "--spam", "--training", single, files.file("m1"), files.file("m2"), files.file("m3")}),
        0);
    ASSERT_EQ(run({"train", "--good", "--training", single, files.file("Maildir/cur/1.host:2,S"),
                   files.file("Maildir/new/2.host")}),
              0);
    // Equal bytes mean the mailbox and Maildir readers gave exactly the tokens of the separate
    // files.
    EXPECT_EQ(read(training), read(single));

    // Thunderbird keeps deleted messages in the file until the folder is compacted: they are left out.
    write(files.file("Inbox"),
          "From - Mon Jan  1 10:00:00 2024\nX-Mozilla-Status: 0009\nSubject: deleted\n\nx\n\n"
          "From - Mon Jan  1 10:01:00 2024\nX-Mozilla-Status: 0001\nSubject: read\n\ny\n\n");
    // One of the two messages is left out as deleted, giving 1 trained and 1 left out.
    ASSERT_EQ(run({"train", "--good", "--training", training, files.file("Inbox")}), 0) << err.str();
    EXPECT_EQ(out.str(), "Trained 1 message as good. Left out 1 that the e-mail program had deleted.\n");
}

TEST_F(YarrowCommandTest, CancellingKeepsWhatWasTrained) {
    std::string mbox;
    // Five one-word messages, each with its own subject.
    for (int i = 0; i < 5; ++i) {
        mbox += "From a@b Mon Jan  1 10:00:0" + std::to_string(i) + " 2024\nSubject: s" + std::to_string(i) +
                "\n\nword" + std::to_string(i) + "\n\n";
    }
    write(files.file("spam.mbox"), mbox);
    // Control+C comes right after the first message.
    const auto cancelledRun = [&](const std::vector<std::string>& arguments) {
        int asked = 0;
        std::istringstream in;
        out.str("");
        YarrowCommand command(program.path().string(), realFiles, in, out, err);
        command.setProgress(false, [&] { return ++asked > 1; });
        return command.run(arguments);
    };
    const std::string training = files.file("t.dat");
    EXPECT_EQ(cancelledRun({"train", "--spam", "--training", training, files.file("spam.mbox"),
                            files.file("spam.mbox")}),
              YarrowCommand::kCancelled);
    EXPECT_EQ(out.str(),
              "Cancelled. Kept the 1 message trained as spam before that; the rest was not read.\n");
    out.str("");
    ASSERT_EQ(run({"info", "--training", training}), 0);
    // Only the first message's tokens are in the training data.
    EXPECT_EQ(out.str(), "good\t0\t0\nspam\t2\t2\n");  // "Subject:" and "s0\n\nword0\n"

    // On the user's files the count of trained messages is what was kept.
    EXPECT_EQ(cancelledRun({"train", "--spam", files.file("spam.mbox")}), YarrowCommand::kCancelled);
    const std::string config = read(userFile("system/defaultuserconfig.cfg"));
    EXPECT_NE(config.find("<TrainedOnSpam>8</TrainedOnSpam>"), std::string::npos) << config;
}

TEST_F(YarrowCommandTest, UsageAndHelp) {
    // A train without a message is a usage error with status 1.
    EXPECT_EQ(run({"train", "--good"}), 1);
    EXPECT_EQ(err.str(), std::string("yarrow: train needs at least one message\n") + YarrowOptions::kUsage);
    // Help goes to the output stream with status 0.
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_EQ(out.str(), std::string(YarrowOptions::kUsage) + "\n" + YarrowOptions::kHelp);
}

/// The in-memory file system with writes that fail on demand: a path in writesBeforeFailing takes that
/// many more writes, then every write fails. Reads still succeed.
class WriteFailingFiles : public testsupport::MemoryFileSystem {
  public:
    // A path listed with 0 throws before writing. A positive number is used up one write at a
    // time; for example, 1 lets the next save through and fails the one after. Paths not listed
    // always write.
    void save(const std::string& path, const io::filesystem::Bytes& bytes, int mode = kReplace) override {
        const auto limit = writesBeforeFailing.find(path);
        if (limit != writesBeforeFailing.end()) {
            if (limit->second == 0) {
                throw exceptions::SaveFileExceptionImpl("No room for '" + path + "'.");
            }
            --limit->second;
        }
        MemoryFileSystem::save(path, bytes, mode);
    }
    std::map<std::string, int> writesBeforeFailing;
};

/// Folders on the in-memory file system need no creating.
class NoFolders : public windows::file::CreateDirectoryStructure {
  public:
    std::string create(const std::string& base, const std::string& relative) override {
        // Joins the two parts without touching any file system.
        return base + relative;
    }
};

class YarrowCommandMemoryTest : public ::testing::Test {
  protected:
    // kUser is where the command's per-user folder lies for the XDG_DATA_HOME set below.
    static constexpr const char* kProgram = "/opt/yarrow";
    static constexpr const char* kUser = "/home/user/.local/share/brindlehq/Yarrow Spam Filter 9.99";

    YarrowCommandMemoryTest() {
        const std::string config =
            "<?xml version=\"1.0\"?><AppConfig><ProductName>Yarrow Spam Filter</ProductName>"
            "<Version>9.99</Version></AppConfig>";
        encryption::tea::TEAStreamCipherImpl cipher(encryption::kConfigurationKey);
        io::filesystem::CryptoSaveFileImpl(cipher, files)
            .save(std::string(kProgram) + "/system/config.cfg",
                  io::filesystem::Bytes(config.begin(), config.end()));
        files.put(std::string(kProgram) + "/system/defaultuserconfig.cfg", kTemplate);
        files.put("/mail/spam1", "buy cheap pills now cheap pills");
        files.put("/mail/good1", "meeting agenda for monday attached");
        // Only the lock uses a real folder; it is made accessible to its owner alone.
        std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
        ::setenv("XDG_DATA_HOME", "/home/user/.local/share", 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    }

    int run(const std::vector<std::string>& arguments) {
        std::istringstream in;
        out.str("");
        err.str("");
        // The one memory file system fills every role except the finder and folder creation.
        const YarrowCommand::Files memory{files, files, files, files, finder, folders, files};
        return YarrowCommand(kProgram, memory, in, out, err).run(arguments);
    }

    static std::string userFile(const std::string& name) { return std::string(kUser) + "/system/" + name; }

    WriteFailingFiles files;
    windows::file::FileFinderImpl finder;  // training lists no folder
    NoFolders folders;
    testsupport::TempFolder runtime;  // the single-instance lock is a real one
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(YarrowCommandMemoryTest, TrainingWhereAWriteFailsChangesNothing) {
    const std::string training = userFile("training.dat");
    const std::string settings = userFile("defaultuserconfig.cfg");
    const struct {
        const char* name;
        std::string failing;
        bool trainedBefore;
    } cases[] = {
        {"the training data cannot be written", training, true},
        {"the count cannot be written", settings, true},
        {"the count of a first training cannot be written", settings, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no training data, no settings and no failing writes, so the
        // preparing run can succeed.
        files.files.erase(training);
        files.files.erase(settings);
        files.writesBeforeFailing.clear();
        // Cases trained before have both files. The first-training case gets only the settings, so
        // _prepareUserFiles copies no template and the failing write is the count's.
        if (c.trainedBefore) {
            ASSERT_EQ(run({"train", "--spam", "/mail/spam1"}), 0) << err.str();
        } else {
            files.put(settings, kTemplate);
        }
        // A copy of every file, to compare the whole file system after the failure.
        const std::map<std::string, io::filesystem::Bytes> before = files.files;
        // The chosen path fails on its very next write.
        files.writesBeforeFailing = {{c.failing, 0}};

        // A training data failure happens before the settings are saved. A settings failure puts
        // the training data back, or removes it when there was none before.
        EXPECT_EQ(run({"train", "--good", "/mail/good1"}), 2);

        // Only one line is written: the put-back succeeded, so kNotPutBack never appears.
        EXPECT_EQ(err.str(), "yarrow: No room for '" + c.failing + "'.\n");
        // Comparing the whole map also catches a training file left behind by a first training.
        EXPECT_TRUE(files.files == before) << "a retry would train the message twice";
        EXPECT_TRUE(out.str().empty());
    }
}

TEST_F(YarrowCommandMemoryTest, TrainingDataThatCannotBePutBackIsReportedBeforeTheFailure) {
    ASSERT_EQ(run({"train", "--spam", "/mail/spam1"}), 0) << err.str();
    const std::string settings = files.text(userFile("defaultuserconfig.cfg"));
    // The settings fail on their first save. The training data gets one write, for the new data,
    // and fails on the put-back.
    files.writesBeforeFailing = {{userFile("defaultuserconfig.cfg"), 0}, {userFile("training.dat"), 1}};

    EXPECT_EQ(run({"train", "--good", "/mail/good1"}), 2);

    // The put-back's failure is written first, then the settings failure that _train rethrows.
    EXPECT_EQ(err.str(), std::string("yarrow: ") + YarrowCommand::kNotPutBack + "No room for '" +
                             userFile("training.dat") + "'.\nyarrow: No room for '" +
                             userFile("defaultuserconfig.cfg") + "'.\n");
    // The settings never reached a successful save, so they keep their earlier content.
    EXPECT_EQ(files.text(userFile("defaultuserconfig.cfg")), settings);
}

}  // namespace
}  // namespace tools
