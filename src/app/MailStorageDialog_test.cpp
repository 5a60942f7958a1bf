// The Training Arena over the real store, classifier and configuration on an in-memory file system, with
// the page played through a recording host: the list's commands, the buttons and the e-mail window.

#include "app/MailStorageDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/EmailDialog.h"
#include "app/testing/RecordingPageHost.h"
#include "platform/message/MessageImpl.h"
#include "platform/shell/ShellExecute.h"
#include "spamfilter/Mail.h"
#include "spamfilter/MailStorageImpl.h"
#include "spamfilter/SpamCutoffImpl.h"
#include "support/MemoryFileFinder.h"
#include "support/MemoryFileSystem.h"
#include "support/RecordingAssertionHandler.h"
#include "support/RecordingReporter.h"
#include "support/config/XMLConfigImpl.h"
#include "support/debug/AssertionHandler.h"

namespace {

using brindle::yarrowspam::Mail;
using testsupport::RecordingModalPageHost;

// The configuration starts with DeleteTAClose at 0 and SpamSensitivity at 4; the slider test
// expects the run to write these back as true and 6.
constexpr const char* kConfigPath = "/user/system/defaultuserconfig.cfg";
constexpr const char* kTrainingFolder = "/user/training";
constexpr const char* kSystemFolder = "/user/system";

// Builds a small CRLF message whose sender name also serves as the address's local part, with a
// fixed date. The store tests and the mbox test both use this text.
std::string message(const std::string& from, const std::string& subject, const std::string& body) {
    return "From: \"" + from + "\" <" + from +
           "@example.org>\r\nTo: \"Me\" <me@example.org>\r\nSubject: " + subject +
           "\r\nDate: Tue, 1 Mar 2022 10:00:00 +0000\r\n\r\n" + body + "\r\n";
}

// Records targets instead of opening them. The help test expects the program folder "/opt/yarrow"
// to turn into the file URL of the manual.
class RecordingShell : public windows::shell::ShellExecute {
  public:
    void open(const std::string& target) override { opened.push_back(target); }
    std::vector<std::string> opened;
};

// The two classes are added before any mail is stored. Each run therefore starts with three
// untrained rows and an empty classifier: "3 messages, 3 untrained".
class MailStorageDialogTest : public ::testing::Test {
  protected:
    MailStorageDialogTest() {
        classifier.addClass("good");
        classifier.addClass("spam");
        store(message("Alice", "Lunch", "see you at noon tomorrow in the canteen"));
        store(message("Bob", "Cheap pills", "buy cheap pills now viagra discount offer"));
        store(message("Carol", "Minutes", "the minutes of the meeting are attached"));
    }

    // This goes through the store itself, so a window that is open and observing the store
    // receives the message as arriving mail (see the test of mail that arrives while the window is
    // open).
    void store(const std::string& text) {
        storage.store(Mail(false, io::filesystem::Bytes(text.begin(), text.end()), Mail::kMaxWordLength));
    }

    /// The user's part in the window's run.
    void play(RecordingModalPageHost::User user) { dialogs.users.push_back(std::move(user)); }

    // The page passes list commands through TA_LIST_INPUT. The input gets a single option holding
    // the command text, that option is selected, and then a change event fires. For example,
    // "click 2 c" after "click 0 " leaves two rows selected.
    static void command(RecordingModalPageHost& host, const std::string& text) {
        testsupport::PageElement& input = host.page.element("TA_LIST_INPUT");
        input.options = {{text, text}};
        input.selectedIndex = 0;
        host.page.change("TA_LIST_INPUT");
    }

    // Reports the classifier's total count for the named class, or 0 when no class has that name.
    // Comparing totals before and after shows whether untraining exactly undoes training.
    std::uint32_t classTotal(const std::string& name) const {
        for (const brindle::classifier::ClassInfo& info : classifier.getInfo().getClasses()) {
            if (info.name == name) {
                return info.totalCount;
            }
        }
        return 0;
    }

    // The braces follow the field order of MailStorageDialogParts, because aggregate
    // initialisation assigns by position.
    MailStorageDialogParts parts() {
        return {reporter,  storage, classifier, config, taRect,
                emailRect, cutoff,  dialogs,    shell,  mailboxReader};
    }

    // Members are built in declaration order and destroyed in reverse. The assertion handler is
    // therefore installed before every later member exists and removed only after they are all
    // gone.
    testsupport::RecordingAssertionHandler assertions;
    debug::AssertionHandlerInitializer installed{assertions};
    testsupport::MemoryFileSystem files;
    // The comma expression writes the configuration file as a side effect. This member is declared
    // before config, so the file exists by the time config reads it.
    bool _configured = (files.put(kConfigPath,
                                  "<?xml version=\"1.0\"?>\n<UserConfig>\n"
                                  "  <DeleteTAClose>0</DeleteTAClose>\n"
                                  "  <SpamSensitivity>4</SpamSensitivity>\n</UserConfig>\n"),
                        true);
    testsupport::MemoryFileFinder finder{files};
    testsupport::RecordingReporter reporter;
    util::config::XMLConfigImpl config{kConfigPath, util::config::XMLConfigImpl::kSourceIsPath, files, files};
    brindle::classifier::ClassifierImpl classifier;
    // Later tests call load(kKeepAll) on this same store to see which message files survived a
    // run.
    brindle::yarrowspam::MailStorageImpl storage{files,    files,      files,           files,        finder,
                                                 reporter, classifier, kTrainingFolder, kSystemFolder};
    WindowRect taRect;
    WindowRect emailRect;
    // The cutoff starts at 4, matching SpamSensitivity in the file, so any change seen afterwards
    // comes from the slider.
    brindle::yarrowspam::SpamCutoffImpl cutoff{4};
    testsupport::RecordingPageDialogs dialogs;
    RecordingShell shell;
    brindle::yarrowspam::MailboxReader mailboxReader{files, finder, files};
    // No saved sort at first. The arrival test expects the window to write back column 3,
    // ascending.
    std::int32_t sortColumn = -1;
    bool sortAscending = false;
};

// With fewer than two rows selected, the counts are shown: a total of one uses singular words and
// ends in ", ", while other totals use plurals and end in ".". With two or more selected, only the
// selection is counted; for example, 2 of 5 gives "2 messages are selected."
TEST(MailStorageDialogStatusTest, TextsOfTheStatusBar) {
    struct Case {
        std::uint32_t total;
        std::uint32_t untrained;
        std::size_t selected;
        std::string text;
    };
    const Case cases[] = {
        {1, 1, 0, "1 message, 1 untrained  message, "},  {1, 1, 1, "1 message, 1 untrained  message, "},
        {0, 0, 0, "0 messages, 0 untrained  messages."}, {5, 2, 1, "5 messages, 2 untrained  messages."},
        {5, 2, 2, "2 messages are selected."},           {5, 2, 5, "5 messages are selected."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MailStorageDialog::statusText(c.total, c.untrained, c.selected), c.text);
    }
    EXPECT_EQ(MailStorageDialog::trainedText(3, 14), "Trained on 3 good and 14 spam messages.");
}

// The owner's counts start at 2 good and 5 spam. The Spam button stays disabled until a row is
// clicked. Marking row 1 as spam raises the spam count to 6. Marking it the same way again changes
// nothing, and re-marking it good moves the count across, giving 3 good and 5 spam.
TEST_F(MailStorageDialogTest, TrainsUntrainsAndCountsOncePerChange) {
    play([&](RecordingModalPageHost& host) {
        auto& page = host.page;
        EXPECT_EQ(page.element("TA_STATUS_0").text, "3 messages, 3 untrained  messages.");
        EXPECT_EQ(page.element("TA_STATUS_1").text, "Trained on 2 good and 5 spam messages.");
        EXPECT_TRUE(page.element("TA_SPAM").disabled);
        command(host, "click 1 ");
        EXPECT_FALSE(page.element("TA_SPAM").disabled);
        EXPECT_FALSE(page.element("TA_OPEN").disabled);
        command(host, "key s");
        EXPECT_EQ(page.element("TA_STATUS_0").text, "3 messages, 2 untrained  messages.");
        EXPECT_EQ(page.element("TA_STATUS_1").text, "Trained on 2 good and 6 spam messages.");
        EXPECT_NE(page.element("TA_LIST_ROWS").html.find(">Spam</span>"), std::string::npos);
        // Only row 1 has been trained as spam. So if re-marking leaves spam at 0 and good at
        // exactly this figure, untraining exactly reversed the training.
        const std::uint32_t spamTokens = classTotal("spam");
        EXPECT_GT(spamTokens, 0u);
        command(host, "key s");  // marked the same way: nothing changes
        EXPECT_EQ(classTotal("spam"), spamTokens);
        EXPECT_EQ(page.element("TA_STATUS_1").text, "Trained on 2 good and 6 spam messages.");
        EXPECT_TRUE(page.click("TA_GOOD"));  // re-marked: spam untrained once, good trained once
        EXPECT_EQ(classTotal("spam"), 0u);
        EXPECT_EQ(classTotal("good"), spamTokens);
        EXPECT_EQ(page.element("TA_STATUS_1").text, "Trained on 3 good and 5 spam messages.");
    });
    // The arguments are the program folder, the owner's good and spam counts, and -1 for keeping
    // every message. The recording host runs the queued user while DoModal shows the window.
    MailStorageDialog dialog(parts(), sortColumn, sortAscending, "/opt/yarrow", 2, 5, -1);
    dialog.DoModal(true);
    EXPECT_TRUE(dialog.trainingChanged());
    EXPECT_EQ(dialog.trainedOnGood(), 3);
    EXPECT_EQ(dialog.trainedOnSpam(), 5);
    EXPECT_TRUE(reporter.empty());
    // Only the arena page was opened, which shows no other page was opened along the way.
    EXPECT_EQ(dialogs.pages(), std::vector<std::string>{MailStorageDialog::kPage});
}

// Selecting a row and sending a view command train nothing. The flag therefore stays false and
// both classes stay empty.
TEST_F(MailStorageDialogTest, AnUnchangedRunChangesNoTraining) {
    play([&](RecordingModalPageHost& host) {
        command(host, "click 0 ");
        command(host, "view 0 40");
    });
    MailStorageDialog dialog(parts(), sortColumn, sortAscending, "/opt/yarrow", 0, 0, -1);
    dialog.DoModal(true);
    EXPECT_FALSE(dialog.trainingChanged());
    EXPECT_EQ(classTotal("good") + classTotal("spam"), 0u);
}

// With two rows selected, Open is disabled because it acts on one row. Delete then removes both
// rows, leaving one message.
TEST_F(MailStorageDialogTest, DeletesExactlyTheSelectedRows) {
    std::vector<std::int32_t> left;
    play([&](RecordingModalPageHost& host) {
        command(host, "click 0 ");
        command(host, "click 2 c");
        EXPECT_EQ(host.page.element("TA_STATUS_0").text, "2 messages are selected.");
        EXPECT_TRUE(host.page.element("TA_OPEN").disabled);
        command(host, "key Delete");
        EXPECT_EQ(host.page.element("TA_STATUS_0").text, "1 message, 1 untrained  message, ");
        for (const auto& info : storage.getMailInfos()) {
            left.push_back(info.id);
        }
    });
    MailStorageDialog dialog(parts(), sortColumn, sortAscending, "/opt/yarrow", 0, 0, -1);
    dialog.DoModal(true);
    ASSERT_EQ(left.size(), 1u);
    // Reloading from the files shows that deleting removed the message files, not just the list
    // rows.
    storage.load(brindle::yarrowspam::MailStorage::kKeepAll);
    EXPECT_EQ(storage.getCount(), 1u);
}

// "Aardvark" would sort first by subject, but the message is appended as row 3. The status line
// still counts it, and only column 3 shows an arrow.
TEST_F(MailStorageDialogTest, MailArrivingWhileOpenIsAppendedAtOnce) {
    play([&](RecordingModalPageHost& host) {
        command(host, "click 0 ");
        EXPECT_TRUE(host.page.click("TA_COL_3"));  // sorted by subject, ascending
        store(message("Dave", "Aardvark", "a new message that arrives while the window is open"));
        EXPECT_EQ(host.page.element("TA_STATUS_0").text, "4 messages, 4 untrained  messages.");
        EXPECT_NE(host.page.element("TA_LIST_ROWS").html.find("Aardvark"), std::string::npos);
        EXPECT_EQ(host.page.element("TA_COL_3_ARROW").text, "\u25B2");
        EXPECT_EQ(host.page.element("TA_COL_0_ARROW").text, "");
    });
    {
        MailStorageDialog dialog(parts(), sortColumn, sortAscending, "/opt/yarrow", 0, 0, -1);
        dialog.DoModal(true);
        EXPECT_EQ(dialog.list().row(3).texts[3], "Aardvark");  // at the end, not sorted in
        EXPECT_EQ(sortColumn, 3);
        EXPECT_TRUE(sortAscending);
        // The destructor empties the list, so the records stay available until then, and the owner
        // can save their marks first. Once the window is gone the count drops to 0. A reload finds
        // all four files again because DeleteTAClose was not ticked.
        EXPECT_EQ(storage.getCount(), 4u);  // listed until the window goes: the owner saves the marks
    }
    EXPECT_EQ(storage.getCount(), 0u);  // gone: the list is emptied, the files stay
    storage.load(brindle::yarrowspam::MailStorage::kKeepAll);
    EXPECT_EQ(storage.getCount(), 4u);
}

// Ticking the checkbox, moving the slider to 6 and pressing Help are each checked after the run. A
// context menu on a row that is already selected keeps both rows selected and greys out the items
// that need a single row. A menu on an unselected row selects that row alone, so those items are
// enabled again.
TEST_F(MailStorageDialogTest, RemoveAllOnCloseSliderHelpAndMenuGreying) {
    play([&](RecordingModalPageHost& host) {
        auto& page = host.page;
        page.element("TA_DELETE_ON_CLOSE").checked = true;
        page.change("TA_DELETE_ON_CLOSE");
        page.element("TA_SLIDER").options = {{"6", "6"}};
        page.element("TA_SLIDER").selectedIndex = 0;
        page.change("TA_SLIDER");
        page.click("TA_HELP");
        command(host, "click 0 ");
        command(host, "click 1 s");
        command(host, "menu 1");  // selected: the selection stays, one-row items greyed
        EXPECT_TRUE(page.element("TA_MENU_OPEN").disabled);
        EXPECT_TRUE(page.element("TA_MENU_SOURCE").disabled);
        command(host, "menu 2");  // not selected: it alone
        EXPECT_FALSE(page.element("TA_MENU_OPEN").disabled);
    });
    {
        MailStorageDialog dialog(parts(), sortColumn, sortAscending, "/opt/yarrow", 0, 0, -1);
        dialog.DoModal(true);
    }
    EXPECT_EQ(cutoff.getPosition(), 6);
    EXPECT_EQ(config.getInt("SpamSensitivity"), 6);
    EXPECT_TRUE(config.getBool("DeleteTAClose"));
    EXPECT_EQ(shell.opened, std::vector<std::string>{"file:///opt/yarrow/manual.html"});
    storage.load(brindle::yarrowspam::MailStorage::kKeepAll);
    // Closing with "Remove all" ticked deleted every message file, so a reload finds none.
    EXPECT_EQ(storage.getCount(), 0u);  // every message file deleted
}

// Each case queues two users, played in the order their windows open. The first sends "open 1" to
// the arena and the second acts in the e-mail window. A Good or Spam decision there trains row 1
// and labels its first column. Closing without a decision leaves the label empty and training
// unchanged.
TEST_F(MailStorageDialogTest, TheEmailWindowsResultDrivesTraining) {
    struct Case {
        const char* button;  // nullptr: closed without a decision
        const char* trained;
    };
    const Case cases[] = {
        {"EMAIL_DIALOG_SPAM_BUTTON", "Spam"}, {"EMAIL_DIALOG_GOOD_BUTTON", "Good"}, {nullptr, ""}};
    for (const Case& c : cases) {
        std::string shownSubject;
        play([&](RecordingModalPageHost& host) { command(host, "open 1"); });
        play([&](RecordingModalPageHost& host) {
            shownSubject = host.page.element(EmailDialog::kSubject).text;
            if (c.button != nullptr) {
                host.page.click(c.button);
            }
        });
        MailStorageDialog dialog(parts(), sortColumn, sortAscending, "/opt/yarrow", 0, 0, -1);
        dialog.DoModal(true);
        EXPECT_FALSE(shownSubject.empty());
        EXPECT_EQ(dialog.list().row(1).texts[0], c.trained) << (c.button ? c.button : "closed");
        EXPECT_EQ(dialog.trainingChanged(), c.button != nullptr);
    }
}

// The mbox holds two messages, each beginning with a "From " separator line. The queued file
// answer picks the mailbox, and "spam" is chosen as the training. Expected result: 5 rows, of
// which the 3 original rows are untrained, and 2 spam trained.
TEST_F(MailStorageDialogTest, AddsMailFromAMailboxTrainingItOnce) {
    const std::string mbox = "From alice@example.org Tue Mar  1 10:00:00 2022\n" +
                             message("Alice", "First", "hello there") +
                             "\nFrom bob@example.org Tue Mar  1 11:00:00 2022\n" +
                             message("Bob", "Second", "cheap pills now") + "\n";
    files.put("/mail/inbox", mbox);
    dialogs.fileAnswers.push_back("/mail/inbox");
    play([&](RecordingModalPageHost& host) {
        host.page.element("TA_ADD_AS").options = {{"spam", "spam"}};
        host.page.element("TA_ADD_AS").selectedIndex = 0;
        EXPECT_TRUE(host.page.click("TA_ADD_MAIL"));
        EXPECT_EQ(host.page.element("TA_ADD_RESULT").text, "Added 2 messages from /mail/inbox.");
        EXPECT_EQ(host.page.element("TA_STATUS_0").text, "5 messages, 3 untrained  messages.");
        EXPECT_EQ(host.page.element("TA_STATUS_1").text, "Trained on 0 good and 2 spam messages.");
        EXPECT_NE(host.page.element("TA_LEARNING_STATE").html.find("Mark some good mail as Good"),
                  std::string::npos);
    });
    {
        MailStorageDialog dialog(parts(), sortColumn, sortAscending, "/opt/yarrow", 0, 0, -1);
        dialog.DoModal(true);
        // A single file dialog was opened, and it accepted folders as well as files.
        ASSERT_EQ(dialogs.opens.size(), 1u);
        EXPECT_TRUE(dialogs.opens[0].foldersToo);
        EXPECT_EQ(dialog.trainedOnSpam(), 2);
        // The history saved here lets the second run recognise these messages as already trained.
        storage.saveHistory();  // as the main window does after the run
    }
    const std::uint32_t spamTokens = classTotal("spam");

    // The same mailbox again, with the history of the first run: listed again, not trained again.
    MailStorageDialog again(parts(), sortColumn, sortAscending, "/opt/yarrow", 0, 2, -1);
    // addMailFrom runs inside the played callback, so it runs while the window is shown. The store
    // now lists 5 messages; adding the mailbox again brings the list to 7 rows. The last row is
    // labelled Spam, yet neither the count nor the classifier's spam total grows.
    play([&](RecordingModalPageHost&) {
        again.addMailFrom("/mail/inbox", "spam");
        EXPECT_EQ(again.list().size(), 7u);
        EXPECT_EQ(again.list().row(6).texts[0], "Spam");
    });
    again.DoModal(true);
    EXPECT_EQ(again.trainedOnSpam(), 2);
    EXPECT_EQ(classTotal("spam"), spamTokens);
    EXPECT_TRUE(reporter.empty());
}

}  // namespace
