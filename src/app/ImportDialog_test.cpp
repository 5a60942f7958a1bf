// The import window over real folders and files, with the user played by a recording page host.

#include "app/ImportDialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/testing/RecordingPageHost.h"
#include "classifier/TrainingDataConverter.h"
#include "platform/file/ExistsFileImpl.h"
#include "platform/file/FindFilesImpl.h"
#include "platform/file/LoadFileImpl.h"
#include "platform/file/SaveFileImpl.h"
#include "support/RecordingMessageBox.h"
#include "support/RecordingReporter.h"
#include "support/TempFolder.h"
#include "support/database/DatabaseWriter.h"
#include "support/interaction/YesNoMessageBoxImpl.h"

namespace {

using io::filesystem::Bytes;
using testsupport::RecordingModalPageHost;
using util::interaction::MessageBox;

// Element ids of import.html that the recording host selects and clicks.
constexpr std::string_view kList = "IMPORT_LIST";
constexpr std::string_view kImport = "IMPORT_BUTTON_IMPORT";

/// One class's training file of an earlier version: header, no message keys, the tokens.
Bytes oldTraining(std::uint32_t messages, const std::vector<std::pair<std::string, std::uint32_t>>& tokens,
                  const std::string& verifier = brindle::yarrowspam::TrainingDataConverter::kVerifier) {
    // Written in order: the verifier, an int32 1, the message count, a zero count of message keys,
    // then each token followed by its count. A different verifier is what makes the converter
    // refuse the file.
    Bytes out;
    util::database::DatabaseWriter writer(out);
    writer.putString(verifier);
    writer.putPrimitive(std::int32_t{1});
    writer.putPrimitive(messages);
    writer.putPrimitive(std::uint32_t{0});
    for (const auto& [token, count] : tokens) {
        writer.putString(token);
        writer.putPrimitive(count);
    }
    return out;
}

class ImportDialogTest : public ::testing::Test {
  protected:
    ImportDialogTest() {
        classifier.addClass("good");
        classifier.addClass("spam");
        // Only this version's system folder is made up front. training.dat inside it must not
        // exist until an import succeeds, which the refusal cases check.
        std::filesystem::create_directories(userFolder() + "/system");
    }

    std::string vendorFolder() const { return root.file("brindlehq"); }
    // This version's folder lies inside the vendor folder, so the window meets it among the
    // sub-folders and must skip it; the first case gives it valid files to prove that.
    std::string userFolder() const { return vendorFolder() + "/Yarrow Spam Filter 3.00"; }

    /// An earlier version's folder with the given files (a file is left out when empty).
    void version(const std::string& name, const Bytes& good, const Bytes& spam) {
        const std::string system = vendorFolder() + "/" + name + "/system";
        std::filesystem::create_directories(system);
        if (!good.empty()) {
            saver.save(system + "/good.dat", good);
        }
        if (!spam.empty()) {
            saver.save(system + "/spam.dat", spam);
        }
    }

    // Each call builds a window over the same fixture objects, so whatever it writes lands in the
    // recorders and files the assertions read.
    ImportDialog dialog(bool firstRun) {
        return ImportDialog(ImportDialogParts{reporter, question, dialogs, loader, saver, exists, folders},
                            vendorFolder(), userFolder(), firstRun, classifier);
    }

    /// The user of the next window.
    void user(RecordingModalPageHost::User play) { dialogs.users.push_back(std::move(play)); }

    // Option texts of the first opened window's list as the host recorded them; at() throws if no
    // window or list was recorded.
    std::vector<std::string> listed() const { return listedIn(dialogs.windows.at(0)); }
    static std::vector<std::string> listedIn(const testsupport::RecordingPageDialogs::Opened& window) {
        std::vector<std::string> texts;
        for (const PageOption& option : window.elements.at(std::string(kList)).options) {
            texts.push_back(option.text);
        }
        return texts;
    }

    testsupport::TempFolder root;
    testsupport::RecordingReporter reporter;
    testsupport::RecordingMessageBox box;
    // Yes/no questions go through the recording box, whose answers the cases queue before DoModal.
    util::interaction::YesNoMessageBoxImpl question{box};
    // Plays each queued user against the next window and records pages, captions, elements and
    // file-open requests.
    testsupport::RecordingPageDialogs dialogs;
    io::filesystem::LoadFileImpl loader;
    io::filesystem::SaveFileImpl saver;
    io::filesystem::ExistsFileImpl exists;
    windows::file::FindFilesImpl findFiles;
    // Real folder listing over the temporary folder, so version folders are found as on disk.
    windows::file::DirectoryEnumeratorImpl folders{findFiles};
    brindle::classifier::ClassifierImpl classifier;
};

TEST_F(ImportDialogTest, ListsTheReadableEarlierVersionsWithTheirCountsAndNamesTheUnreadableOnes) {
    // Five folders cover each case: two readable versions, listed with their counts; one without
    // spam.dat, skipped silently; one with a wrong verifier, named in a message; and this
    // version's own folder, skipped.
    version("Yarrow Spam Filter 2.10", oldTraining(120, {{"hello", 2}}), oldTraining(80, {{"cheap", 5}}));
    version("Yarrow Spam Filter 2.20", oldTraining(1, {}), oldTraining(2, {}));
    version("Yarrow Spam Filter 2.15", oldTraining(1, {}), {});  // spam.dat missing: not listed, no word
    version("Yarrow Spam Filter 2.12", oldTraining(1, {}, "#39845_q3_random_undvika#database_version;"),
            oldTraining(1, {}));
    version("Yarrow Spam Filter 3.00", oldTraining(1, {}), oldTraining(1, {}));  // this version's own folder
    user([](RecordingModalPageHost& window) {
        EXPECT_TRUE(window.page.element(kImport).disabled) << "nothing selected yet";
        window.page.select(kList, 0);
        EXPECT_FALSE(window.page.element(kImport).disabled);
        window.page.click("IMPORT_BUTTON_CANCEL");
    });
    ImportDialog window = dialog(false);

    // Cancel closes without an import, so DoModal gives 0, not kIdCancel.
    EXPECT_EQ(window.DoModal(), 0);

    EXPECT_EQ(dialogs.pages(), std::vector<std::string>{"/import.html"});
    EXPECT_EQ(dialogs.windows[0].caption, "Import training from previous versions.");
    EXPECT_EQ(listed(),
              (std::vector<std::string>{"Yarrow Spam Filter 2.10 - trained on 120 good and 80 spam.",
                                        "Yarrow Spam Filter 2.20 - trained on 1 good and 2 spam."}));
    // Only the wrong verifier is reported; the missing spam.dat and the own folder produce no
    // message even outside the first start.
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_EQ(
        reporter.messages[0],
        "Invalid files where encountered while trying previous training compatability for " + vendorFolder() +
            "/Yarrow Spam Filter 2.12. Reason:\n\nAn exception occured while trying to get info about the "
            "old training data. It seems like the data is corrupted. Reason:\nThe version verifier is not "
            "correct.\n\nThis version will not be added to the list of importable previous versions.");
    EXPECT_FALSE(window.imported());
}

TEST_F(ImportDialogTest, ImportingAVersionAfterYesReplacesTheTrainingAndTakesItsCounts) {
    version("Yarrow Spam Filter 2.10", oldTraining(120, {{"hello ", 2}}), oldTraining(80, {{"cheap", 5}}));
    // One Yes is queued for the replace-training question.
    box.answers = {MessageBox::Answer::kYes};
    user([](RecordingModalPageHost& window) {
        window.page.select(kList, 0);
        window.page.click(kImport);
    });
    ImportDialog window = dialog(false);

    EXPECT_EQ(window.DoModal(), ImportDialog::kIdOk);

    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].caption, "Import previous training?");
    EXPECT_EQ(box.shown[0].text, ImportDialog::kQuestion);
    EXPECT_TRUE(window.imported());
    // The counts come from the old headers' message counts, 120 and 80, not from the token counts.
    EXPECT_EQ(window.goodCount(), 120u);
    EXPECT_EQ(window.spamCount(), 80u);
    EXPECT_EQ(reporter.successes, std::vector<std::string>{"Successfully imported previous training data!"});
    // The written file and the classifier's own training must be byte-equal, so a later start
    // loads what is in memory now.
    Bytes written = loader.load(userFolder() + "/system/training.dat");
    Bytes current;
    classifier.getTrainingData(current);
    EXPECT_EQ(written, current);
    // A fresh classifier that reads the written bytes and finds spam likelier for "cheap cheap"
    // shows the old spam tokens reached the spam class.
    brindle::classifier::ClassifierImpl reread;
    reread.setTrainingData(written);
    const auto probabilities = reread.classify("cheap cheap");
    EXPECT_GT(probabilities.at("spam"), probabilities.at("good"));
}

TEST_F(ImportDialogTest, AnsweringNoImportsNothingAndSaysSo) {
    // No answer is queued in the box, and that is expected to count as not Yes.
    version("Yarrow Spam Filter 2.10", oldTraining(120, {{"hello", 2}}), oldTraining(80, {{"cheap", 5}}));
    user([](RecordingModalPageHost& window) {
        window.page.click(kImport);  // nothing selected: nothing happens
        EXPECT_FALSE(window.ended);
        window.page.select(kList, 0);
        window.page.click(kImport);
    });
    ImportDialog window = dialog(false);

    EXPECT_EQ(window.DoModal(), ImportDialog::kIdOk);

    // One question only, for the second click; the first click with nothing selected asked
    // nothing.
    EXPECT_EQ(box.shown.size(), 1u);
    EXPECT_FALSE(window.imported());
    EXPECT_EQ(reporter.errors, std::vector<std::string>{"The training data was not imported."});
    // Without Yes, training.dat is never written.
    EXPECT_FALSE(exists.exists(userFolder() + "/system/training.dat"));
}

TEST_F(ImportDialogTest, TheFirstStartWithNothingToImportOpensNoWindowAndSaysNothing) {
    // The only other folder has a wrong verifier and the own folder is skipped, so there is
    // nothing to list.
    version("Yarrow Spam Filter 2.12", oldTraining(1, {}, "bad verifier"), oldTraining(1, {}));
    version("Yarrow Spam Filter 3.00", oldTraining(1, {}), oldTraining(1, {}));
    ImportDialog window = dialog(true);

    // At the first start with an empty list, DoModal returns kIdCancel without opening a page.
    EXPECT_EQ(window.DoModal(), ImportDialog::kIdCancel);

    // No window and no message, not even about the wrong verifier, because first-run mode stays
    // silent.
    EXPECT_TRUE(dialogs.windows.empty());
    EXPECT_TRUE(reporter.empty());
    EXPECT_FALSE(window.imported());
}

TEST_F(ImportDialogTest, TheFirstStartListsOnlyTheReadableVersionsWithoutAWordAboutTheOthers) {
    version("Yarrow Spam Filter 2.10", oldTraining(3, {}), oldTraining(4, {}));
    version("Yarrow Spam Filter 2.12", oldTraining(1, {}, "bad verifier"), oldTraining(1, {}));
    // The user closes the window through this cancel id, so DoModal gives 0.
    user([](RecordingModalPageHost& window) { window.page.click("ImportFileButtonCancel"); });
    ImportDialog window = dialog(true);

    EXPECT_EQ(window.DoModal(), 0);

    // Listing still works at the first start: the readable folder is shown and the other is
    // dropped without a word.
    EXPECT_EQ(listed(), std::vector<std::string>{"Yarrow Spam Filter 2.10 - trained on 3 good and 4 spam."});
    EXPECT_TRUE(reporter.empty());
}

TEST_F(ImportDialogTest, AnExportedFileReplacesTheTrainingAndResetsTheCounts) {
    // The file comes from a real classifier, so it is in this version's training format rather
    // than the old good/spam pair.
    brindle::classifier::ClassifierImpl exported;
    exported.addClass("good");
    exported.addClass("spam");
    exported.train("spam", "cheap pills");
    Bytes training;
    exported.getTrainingData(training);
    saver.save(root.file("backup.dat"), training);
    // The first open-file request is cancelled (nullopt) and the second picks backup.dat; each
    // click uses up one answer.
    dialogs.fileAnswers = {std::nullopt, root.file("backup.dat")};
    user([](RecordingModalPageHost& window) {
        window.page.click("ImportFileButton");  // cancelled: the window stays
        EXPECT_FALSE(window.ended);
        window.page.click("ImportFileButton");
    });
    ImportDialog window = dialog(false);

    EXPECT_EQ(window.DoModal(), ImportDialog::kIdOk);

    ASSERT_EQ(dialogs.opens.size(), 2u);
    // The first request is checked for its defaults: extension dat, name training, and
    // kFileFilter.
    EXPECT_EQ(dialogs.opens[0].defaultExtension, "dat");
    EXPECT_EQ(dialogs.opens[0].defaultName, "training");
    EXPECT_EQ(dialogs.opens[0].filter, "Training Files (*.dat)|*.dat|All Files (*.*)|*.*||");
    EXPECT_TRUE(window.imported());
    // An exported file carries no message counts, so both are reset to zero, as the success text
    // tells the user.
    EXPECT_EQ(window.goodCount(), 0u);
    EXPECT_EQ(window.spamCount(), 0u);
    // The chosen file goes unchanged into training.dat and into the classifier.
    EXPECT_EQ(loader.load(userFolder() + "/system/training.dat"), training);
    Bytes current;
    classifier.getTrainingData(current);
    EXPECT_EQ(current, training);
    EXPECT_EQ(
        reporter.successes,
        std::vector<std::string>{"Successfully imported previous training data! Please note that the count "
                                 "of trained messages has been reset to zero (doesn't affect the filter)."});
}

TEST_F(ImportDialogTest, AFileThatIsNoTrainingIsRefusedAndTheCurrentTrainingStaysWhole) {
    // Some training goes in first, so that a refused import can be shown to leave it byte for
    // byte.
    classifier.train("good", "dear alice");
    Bytes before;
    classifier.getTrainingData(before);
    // Bytes that are no training file, saved under a .dat name that the filter accepts.
    saver.save(root.file("photo.dat"), Bytes{'J', 'F', 'I', 'F', 0, 1, 2, 3, 4, 5, 6, 7});
    dialogs.fileAnswers = {root.file("photo.dat")};
    user([](RecordingModalPageHost& window) { window.page.click("ImportFileButton"); });
    ImportDialog window = dialog(false);

    EXPECT_EQ(window.DoModal(), ImportDialog::kIdOk);

    EXPECT_FALSE(window.imported());
    // Two errors in order: the conversion failure, which starts with kNotConverted and continues
    // with its cause, then kNotImported.
    ASSERT_EQ(reporter.errors.size(), 2u);
    EXPECT_EQ(reporter.errors[0].rfind("Could not convert the training data.\n", 0), 0u)
        << reporter.errors[0];
    EXPECT_EQ(reporter.errors[1], "The training data was not imported.");
    Bytes after;
    classifier.getTrainingData(after);
    // The classifier keeps its training and no training.dat appears, so a failed conversion
    // changes nothing.
    EXPECT_EQ(after, before);
    EXPECT_FALSE(exists.exists(userFolder() + "/system/training.dat"));
}

}  // namespace
