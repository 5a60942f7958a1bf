/*
 * Tests the start-up dialogs against a configuration file held in an in-memory file system, using
 * recorded page windows. Each test plays the user's part with queued actions, then re-reads the
 * saved file to check what was persisted. The import test also writes real classifier training
 * data and offers it through ImportDialog.
 */
#include "app/StartUpDialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/testing/RecordingPageHost.h"
#include "platform/file/DirectoryEnumeratorImpl.h"
#include "platform/file/FindFilesImpl.h"
#include "support/MemoryFileSystem.h"
#include "support/RecordingMessageBox.h"
#include "support/RecordingReporter.h"
#include "support/TempFolder.h"
#include "support/config/XMLConfigImpl.h"
#include "support/interaction/YesNoMessageBoxImpl.h"

namespace {

using testsupport::RecordingModalPageHost;

constexpr const char* kConfigPath = "/user/system/defaultuserconfig.cfg";

class StartUpDialogsTest : public ::testing::Test {
  protected:
    // Both flags start set and the counts start at 5 and 6, so a test can see a flag cleared or a
    // count overwritten.
    static testsupport::MemoryFileSystem withConfiguration() {
        testsupport::MemoryFileSystem files;
        files.put(kConfigPath,
                  "<?xml version=\"1.0\"?>\n<UserConfig>\n  <ShowWelcomeDialog>1</ShowWelcomeDialog>\n"
                  "  <AskToImport>1</AskToImport>\n  <TrainedOnGood>5</TrainedOnGood>\n"
                  "  <TrainedOnSpam>6</TrainedOnSpam>\n</UserConfig>\n");
        return files;
    }

    // Reads the file afresh, so a check sees only what save() wrote, not unsaved values held in
    // config.
    util::config::XMLConfigImpl saved() {
        return util::config::XMLConfigImpl(kConfigPath, util::config::XMLConfigImpl::kSourceIsPath, files,
                                           files);
    }

    testsupport::MemoryFileSystem files = withConfiguration();
    // config reads from files, which is declared before it and so is initialised first.
    util::config::XMLConfigImpl config{kConfigPath, util::config::XMLConfigImpl::kSourceIsPath, files, files};
    testsupport::RecordingPageDialogs dialogs;
};

TEST_F(StartUpDialogsTest, TheWelcomeComesUntilTheBoxIsTickedAndNeverOnAMinimisedStart) {
    StartUpDialogs::welcome(config, dialogs, "Yarrow Spam Filter", true);
    // A minimised start opens no window and leaves the flag set.
    EXPECT_TRUE(dialogs.windows.empty()) << "minimised";

    // This user clicks OK without ticking the box.
    dialogs.users.push_back([](RecordingModalPageHost& window) { window.page.click("MESSAGE_BUTTON_OK"); });
    StartUpDialogs::welcome(config, dialogs, "Yarrow Spam Filter", false);
    ASSERT_EQ(dialogs.windows.size(), 1u);
    const auto& window = dialogs.windows[0];
    EXPECT_EQ(window.page, "/message.html");
    EXPECT_EQ(window.caption, "Welcome to Yarrow Spam Filter");
    EXPECT_EQ(window.elements.at("MESSAGE_TEXT").html, StartUpDialogs::welcomeText("Yarrow Spam Filter"));
    EXPECT_EQ(window.elements.at("MESSAGE_CHECKBOX_TEXT").text, "Don't show me again.");
    EXPECT_TRUE(window.elements.at("MESSAGE_CHECKBOX").visible);
    EXPECT_FALSE(window.elements.at("MESSAGE_BUTTON_NO").visible);
    // With the box unticked, the saved flag stays true.
    EXPECT_TRUE(saved().getBool("ShowWelcomeDialog")) << "unticked: again next time";

    // The box must start unticked; the user ticks it and then clicks OK.
    dialogs.users.push_back([](RecordingModalPageHost& user) {
        EXPECT_FALSE(user.page.element("MESSAGE_CHECKBOX").checked);
        user.page.element("MESSAGE_CHECKBOX").checked = true;
        user.page.click("MESSAGE_BUTTON_OK");
    });
    StartUpDialogs::welcome(config, dialogs, "Yarrow Spam Filter", false);
    EXPECT_FALSE(saved().getBool("ShowWelcomeDialog"));
    // The flag is now false, so this call opens nothing and the window count stays at two.
    StartUpDialogs::welcome(config, dialogs, "Yarrow Spam Filter", false);
    EXPECT_EQ(dialogs.windows.size(), 2u);
}

TEST_F(StartUpDialogsTest, TheWelcomeTextIsTheProductsOwn) {
    EXPECT_EQ(
        StartUpDialogs::welcomeText("Yarrow Spam Filter"),
        "<h2>Welcome!</h2><div>Thank you for choosing Yarrow Spam Filter, we hope you will be "
        "delighted.</div><h3>Setup</h3>Yarrow Spam Filter has been setup to protect most major e-mail "
        "programs without any additional configuration, however, if you are using an e-mail client that is "
        "not in the list, you will have to add it. You do this by clicking on 'SETTINGS' in the menu and "
        "then on the 'Add' button. Browse and select the .exe file of the e-mail client.<h3>Training</h3>"
        "Yarrow Spam Filter learns to detect spam as it's being used. However, if you already have a bunch "
        "of e-mails it's possible to train it directly. To find out more click on 'TRAINING' in the menu "
        "and see the 'Training Folder' option.");
}

TEST_F(StartUpDialogsTest, TheImportIsOfferedOnceAndAnImportStoresItsCounts) {
    testsupport::TempFolder root;
    std::filesystem::create_directories(root.path() / "brindlehq" / "Yarrow Spam Filter 3.00" / "system");
    brindle::classifier::ClassifierImpl exported;
    exported.addClass("good");
    exported.addClass("spam");
    io::filesystem::Bytes training;
    // A classifier holding only the empty classes "good" and "spam" yields training data with no
    // messages, which the later zero counts rely on.
    exported.getTrainingData(training);
    // The backup lives in the memory file system under the temporary folder's path, the same path
    // the file dialog will answer with.
    files.files[root.file("backup.dat")] = training;

    testsupport::RecordingReporter reporter;
    testsupport::RecordingMessageBox box;
    util::interaction::YesNoMessageBoxImpl question(box);
    windows::file::FindFilesImpl findFiles;
    windows::file::DirectoryEnumeratorImpl folders(findFiles);
    brindle::classifier::ClassifierImpl classifier;
    const ImportDialogParts parts{reporter, question, dialogs, files, files, files, folders};
    const std::string vendor = root.file("brindlehq");
    const std::string user = vendor + "/Yarrow Spam Filter 3.00";

    // An earlier version to offer, so that the first start opens the window.
    std::filesystem::create_directories(root.path() / "brindlehq" / "Yarrow Spam Filter 2.10" / "system");
    // An earlier version folder with an empty good.dat. The checks below expect offerImport to
    // return false without opening a window, yet still clear AskToImport.
    files.files[vendor + "/Yarrow Spam Filter 2.10/system/good.dat"] = {};
    {
        ImportDialog dialog(parts, vendor, user, true, classifier);
        EXPECT_FALSE(StartUpDialogs::offerImport(config, dialog, true));
        EXPECT_TRUE(saved().getBool("AskToImport")) << "a minimised start leaves the offer for later";
        EXPECT_FALSE(StartUpDialogs::offerImport(config, dialog, false)) << "nothing readable: no window";
    }
    EXPECT_TRUE(dialogs.windows.empty());
    EXPECT_FALSE(saved().getBool("AskToImport"));
    // Nothing was imported, so the count keeps the file's starting value of 5.
    EXPECT_EQ(saved().getInt("TrainedOnGood"), 5);

    // Set in memory only; offerImport's save writes it to the file together with the result.
    config.setBool("AskToImport", true);
    {
        ImportDialog dialog(parts, vendor, user, false, classifier);
        // The user clicks the file import button, and the file dialog answers with the backup, so
        // the import succeeds.
        dialogs.users.push_back(
            [](RecordingModalPageHost& window) { window.page.click("ImportFileButton"); });
        dialogs.fileAnswers = {root.file("backup.dat")};
        EXPECT_TRUE(StartUpDialogs::offerImport(config, dialog, false));
    }
    EXPECT_FALSE(saved().getBool("AskToImport"));
    // The imported training has no messages, so the starting counts 5 and 6 are overwritten with
    // 0.
    EXPECT_EQ(saved().getInt("TrainedOnGood"), 0);
    EXPECT_EQ(saved().getInt("TrainedOnSpam"), 0);

    // AskToImport is false again, so this dialog never runs and only the import's window is
    // recorded.
    ImportDialog again(parts, vendor, user, false, classifier);
    EXPECT_FALSE(StartUpDialogs::offerImport(config, again, false));
    EXPECT_EQ(dialogs.windows.size(), 1u) << "offered once";
}

}  // namespace
