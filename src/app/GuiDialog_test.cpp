// The main window over the real event layer, the real store, configuration and classifier on an
// in-memory file system, and the interceptor bridge over stand-in entry points. The verdict's own
// cases are in IncomingMailVerdict_test.cpp; here it is reached through WM_COPYDATA.

#include "app/GuiDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/LearningStateView.h"
#include "app/testing/FixedProbabilityStorage.h"
#include "app/testing/RecordingPageHost.h"
#include "classifier/TokenDistributionImpl.h"
#include "platform/file/DirectoryEnumeratorImpl.h"
#include "platform/info/OsInfoImpl.h"
#include "platform/keyboard/HeadlessHotKey.h"
#include "platform/process/OpenProcessImpl.h"
#include "platform/process/ProcessEnumeratorImpl.h"
#include "platform/process/ProcessNameImpl.h"
#include "platform/shell/ShellExecute.h"
#include "platform/statusarea/HeadlessStatusArea.h"
#include "platform/window/CopyDataStruct.h"
#include "platform/window/MessageLoopImpl.h"
#include "spamfilter/EmailProgramDatabaseImpl.h"
#include "spamfilter/MailStorageImpl.h"
#include "spamfilter/SpamCutoffImpl.h"
#include "support/MemoryFileFinder.h"
#include "support/MemoryFileSystem.h"
#include "support/RecordingAssertionHandler.h"
#include "support/RecordingMessageBox.h"
#include "support/RecordingReporter.h"
#include "support/TempFolder.h"
#include "support/config/XMLConfigImpl.h"
#include "support/debug/AssertionHandler.h"
#include "support/exceptions/Exceptions.h"
#include "support/interaction/YesNoMessageBoxImpl.h"

namespace {

using namespace windows::window;
using brindle::yarrowspam::Mail;

// Every path lives in the in-memory file system. The fixture seeds the configuration path, and
// savedConfiguration reads it back, so a test can see what the window wrote to disk.
constexpr const char* kConfigPath = "/user/system/defaultuserconfig.cfg";
constexpr const char* kTrainingFolder = "/user/training";
constexpr const char* kSystemFolder = "/user/system";
constexpr const char* kProgramsPath = "/user/system/emailprograms.dat";

// Builds the configuration text. StartAutomatically is always 1, so building the window calls
// create on the autostart entry. KeepXEmails holds a choice index and not a count; see keepCount.
// For example, configuration(true, 0, 41) gives FilterEnabled 1, KeepXEmails 0 (keep all) and a
// spam count of 41.
std::string configuration(bool filterEnabled, int keepXEmails, int spamCount) {
    return "<?xml version=\"1.0\"?>\n<UserConfig>\n"
           "  <StartAutomatically>1</StartAutomatically>\n"
           "  <FilterEnabled>" +
           std::to_string(filterEnabled ? 1 : 0) +
           "</FilterEnabled>\n"
           "  <KeepXEmails>" +
           std::to_string(keepXEmails) +
           "</KeepXEmails>\n"
           "  <NumberOfAutomaticallyClassifiedSpam>" +
           std::to_string(spamCount) + "</NumberOfAutomaticallyClassifiedSpam>\n</UserConfig>\n";
}

// Records each call in order. create records itself before it throws, so a failing create still
// appears in calls.
class RecordingAutostart : public AutostartEntry {
  public:
    void create() override {
        calls.push_back("create");
        if (fails) {
            throw exceptions::SaveFileException("no room");
        }
    }
    void remove() override { calls.push_back("remove"); }
    std::vector<std::string> calls;
    bool fails = false;
};

// When fails is set, turnOn throws before it records anything, so turnedOnWith keeps the previous
// list. Otherwise it counts as on only for a non-empty list and returns how many programs it was
// given.
class RecordingMenuProtection : public MenuProtection {
  public:
    bool isOn() const override { return on; }
    std::size_t turnOn(const std::vector<std::string>& programs) override {
        if (fails) {
            throw std::runtime_error("read-only folder");
        }
        turnedOnWith = programs;
        on = !programs.empty();
        return programs.size();
    }
    void turnOff() override { on = false; }
    bool on = false;
    bool fails = false;
    std::vector<std::string> turnedOnWith;
};

/// A hotkey that can be had only for the given key.
class SelectiveHotKey : public windows::devices::keyboard::HotKey {
  public:
    // Records the key, id and modifiers before it decides, so tried lists every attempt, refused
    // ones included. Only the key equal to available succeeds. With available left at 0, every
    // letter is refused with a HotKeyException whose text is "taken".
    void registerHotKey(WindowHandle, std::int32_t id, std::uint32_t modifiers,
                        std::uint32_t virtualKey) override {
        tried.push_back(virtualKey);
        lastId = id;
        lastModifiers = modifiers;
        if (virtualKey != available) {
            throw exceptions::HotKeyException("taken");
        }
        registered = true;
    }
    // Only clears the flag. tried and the last id and modifiers are kept, so a test can inspect
    // them after shutdown.
    void unregisterHotKey() override { registered = false; }
    bool isRegistered() const override { return registered; }
    std::uint32_t available = 0;
    bool registered = false;
    std::int32_t lastId = -1;
    std::uint32_t lastModifiers = 0;
    std::vector<std::uint32_t> tried;
};

// Counts each add and then defers to the headless base, so the base decides whether the icon could
// be added. popupMenu keeps the items instead of showing a menu, so a test can inspect them.
class RecordingStatusArea : public HeadlessStatusArea {
  public:
    using HeadlessStatusArea::HeadlessStatusArea;
    void add() override {
        ++adds;
        HeadlessStatusArea::add();
    }
    void popupMenu(const std::vector<StatusAreaMenuItem>& items) override { menu = items; }
    int adds = 0;
    std::vector<StatusAreaMenuItem> menu;
};

/// No earlier versions: the vendor folder lists no sub-folders.
class NoFolders : public windows::file::FindFiles {
  public:
    // Whatever the folder or pattern, the result is empty.
    std::vector<std::string> find(const std::string&, const std::string&, std::uint32_t,
                                  const std::vector<std::string>&, bool) override {
        return {};
    }
};

class RecordingShell : public windows::shell::ShellExecute {
  public:
    // Keeps each target in order and opens nothing.
    void open(const std::string& target) override { opened.push_back(target); }
    std::vector<std::string> opened;
};

// These live at namespace scope because the interceptor takes plain function pointers. They keep
// their values from one test to the next, so a test that counts calls must reset initializeCalls
// first.
int initializeCalls = 0;
std::uint64_t initializedWindow = 0;
// Remembers the window the bridge was started for and returns 0 whatever the second argument is.
int fakeInitialize(std::uint64_t window, const char*) {
    ++initializeCalls;
    initializedWindow = window;
    return 0;
}
std::int32_t fakeGuard(std::uint32_t) {
    return 0;
}
// Returns no error text.
const wchar_t* fakeError() {
    return nullptr;
}
void fakeDeinitialize() {}

// The default fixture has the filter on, keep choice 0 (keep all) and a spam count of 0.
class GuiDialogTest : public ::testing::Test {
  protected:
    GuiDialogTest() : GuiDialogTest(configuration(true, 0, 0)) {}
    // Members are built in declaration order and not in the order of this list. _put is declared
    // after files and before config, so the configuration file exists before XMLConfigImpl reads
    // it.
    explicit GuiDialogTest(const std::string& configText)
        : _put(files, configText),
          config(kConfigPath, util::config::XMLConfigImpl::kSourceIsPath, files, files),
          storage(files, files, files, files, finder, reporter, classifier, kTrainingFolder, kSystemFolder),
          interceptor(reporter, exports(), database, processes, osInfo, processOpener, processName) {
        // The learning-state page and the verdicts expect both classes. A classifier without them
        // has nothing to train into.
        classifier.addClass("good");
        classifier.addClass("spam");
        settings.productName = "Yarrow Spam Filter";
        settings.version = "3.00";
        settings.trainingDataPath = "/user/system/training.dat";
        settings.guiAssertionsPath = "/user/log/guiassertions.txt";
        settings.dllAssertionsPath = "/user/log/dllassertions.txt";
        // This is a real folder on disk, unlike the in-memory paths. A test below points it at a
        // missing folder to make the mail service fail to start.
        settings.runtimeFolder = runtime.path().string();
        settings.programFolder = "/opt/yarrow/";
        settings.contactEmail = "support@yarrowspamfilter.org";
        settings.donateLink = "https://www.yarrowspamfilter.org/donate";
        settings.applicationDataFolder = "/data";
        settings.perUserSuffix = "/brindlehq/Yarrow Spam Filter 3.00";
    }

    /// The window with its page loaded, as the host shows it after a link.
    void open(GuiDialog& dialog) {
        // create must come first because attach needs the window's handle. load then fills the
        // page's elements from the window's state, as a host does after following a link.
        dialog.create();
        pages.attach(dialog, dialog.handle());
        pages.load();
    }

    // Builds a fresh reader over the file, so a check sees only what was saved and not the
    // in-memory state of config.
    util::config::XMLConfigImpl savedConfiguration() {
        return util::config::XMLConfigImpl(kConfigPath, util::config::XMLConfigImpl::kSourceIsPath, files,
                                           files);
    }

    // Fills every entry point the interceptor bridge calls with the functions above, so starting
    // and stopping the bridge touches nothing real.
    static brindle::yarrowspam::InterceptorDllExports exports() {
        brindle::yarrowspam::InterceptorDllExports entries;
        entries.initialize = fakeInitialize;
        entries.guardProcess = fakeGuard;
        entries.getLastGuardErrorString = fakeError;
        entries.deinitialize = fakeDeinitialize;
        return entries;
    }

    // The aggregate's members are filled in declaration order. files appears several times because
    // it plays several file roles, and the braced member builds the part that uses the yes/no
    // question and the folder lister.
    GuiDialogParts parts() {
        return GuiDialogParts{
            reporter,     config,      autostart,
            statusArea,   interceptor, classifier,
            database,     storage,     showHotKey,
            taHotKey,     taRect,      emailRect,
            cutoff,       files,       files,
            pages,        dialogs,     {reporter, question, dialogs, files, files, files, folderLister},
            osInfo,       shell,       menu,
            mailboxReader};
    }

    // Sends synchronously, so the record and the payload only have to live until sendMessage
    // returns. kind travels in dwData. The result is the window procedure's answer: in these tests
    // 2 for spam, 1 for good and 0 for a failure or an unknown kind.
    LRESULT deliver(GuiDialog& dialog, std::uint64_t kind, const std::string& payload) {
        CopyDataStruct record;
        record.dwData = kind;
        record.cbData = static_cast<std::uint32_t>(payload.size());
        record.lpData = payload.data();
        return loop.sendMessage(dialog.handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
    }

    std::vector<std::string> trainingFiles() const {
        std::vector<std::string> names;
        for (const auto& [path, bytes] : files.files) {
            // rfind at position 0 tests for a prefix. The trailing slash keeps out sibling paths
            // such as "/user/trainingX".
            if (path.rfind(std::string(kTrainingFolder) + "/", 0) == 0) {
                names.push_back(path);
            }
        }
        return names;
    }

    // Exists only to write the configuration at its place in the member order, before config is
    // built.
    struct Put {
        Put(testsupport::MemoryFileSystem& files, const std::string& text) { files.put(kConfigPath, text); }
    };

    testsupport::RecordingAssertionHandler assertions;
    // Declared second, after the recording handler it installs, so assertions raised while later
    // members are built or torn down are still recorded.
    debug::AssertionHandlerInitializer installed{assertions};
    testsupport::TempFolder runtime;
    MessageLoopImpl loop;
    testsupport::MemoryFileSystem files;
    Put _put;
    testsupport::MemoryFileFinder finder{files};
    testsupport::RecordingReporter reporter;
    util::config::XMLConfigImpl config;
    brindle::classifier::ClassifierImpl classifier;
    // Tests set probability to steer the verdict: 1.0 gives spam and 0.1 gives good against the
    // cutoff below.
    FixedProbabilityStorage storage;
    brindle::yarrowspam::EmailProgramDatabaseImpl database{kProgramsPath, files, files, files};
    windows::info::OsInfoImpl osInfo;
    windows::process::ProcessEnumeratorImpl processes;
    windows::process::OpenProcessImpl processOpener;
    windows::process::ProcessNameImpl processName{osInfo};
    brindle::yarrowspam::InterceptorDll interceptor;
    RecordingAutostart autostart;
    RecordingMenuProtection menu;
    // The window checks the icon id and the callback message on incoming tray messages. The tray
    // test sends these same constants.
    RecordingStatusArea statusArea{GuiDialog::kIconId, GuiDialog::kTrayCallbackMessage, "Click to open."};
    SelectiveHotKey showHotKey;
    SelectiveHotKey taHotKey;
    WindowRect taRect;
    WindowRect emailRect;
    brindle::yarrowspam::SpamCutoffImpl cutoff{4};  // 0.8
    testsupport::RecordingPageHost pages;
    testsupport::RecordingPageDialogs dialogs;
    testsupport::RecordingMessageBox box;
    util::interaction::YesNoMessageBoxImpl question{box};
    NoFolders noFolders;
    windows::file::DirectoryEnumeratorImpl folderLister{noFolders};
    RecordingShell shell;
    brindle::yarrowspam::MailboxReader mailboxReader{files, finder, files};
    // Filled in the constructor body. Tests may change fields before they build a GuiDialog,
    // because the dialog takes the settings when it is built.
    GuiDialogSettings settings;
};

// Written in the form of a POP3 reply: a status line, a dot-stuffed line and the closing dot line.
// The failing-store test builds a Mail from the same bytes to learn the file name the window will
// store it under.
const std::string kMessage = "+OK 40 octets\r\nSubject: hello\r\n\r\n..dotted line\r\nbody\r\n.\r\n";

TEST_F(GuiDialogTest, TheVerdictAnswersThroughTheWindowAndSpamUpdatesTheWelcomeStatistics) {
    files.put(kConfigPath, configuration(true, 0, 41));
    // config was built from the fixture's default text, so it must read the file again to see the
    // count of 41.
    config.reload();
    GuiDialog dialog(loop, settings, parts());
    dialog.create();
    EXPECT_EQ(dialog.welcomeStatistics(),
              "So far it has relieved you from the burden of <b>41 spam</b> e-mails.");
    storage.probability = 1.0;
    // A certain spam answers 2 and raises the count from 41 to 42, and the welcome text follows it
    // at once.
    ASSERT_EQ(deliver(dialog, 0, kMessage), 2);
    EXPECT_EQ(dialog.welcomeStatistics(),
              "So far it has relieved you from the burden of <b>42 spam</b> e-mails.");
    storage.probability = 0.1;
    // A good verdict answers 1 and leaves the count at 42. Both messages have the same bytes, and
    // one training file is left.
    EXPECT_EQ(deliver(dialog, 0, kMessage), 1);
    EXPECT_EQ(dialog.spamCount(), 42);
    EXPECT_EQ(trainingFiles().size(), 1u);
}

TEST_F(GuiDialogTest, WithTheFilterOffEveryMessageIsGoodAndNothingIsStoredOrCounted) {
    files.put(kConfigPath, configuration(false, 0, 3));
    config.reload();
    GuiDialog dialog(loop, settings, parts());
    dialog.create();
    storage.probability = 1.0;
    // With the filter off, kind 1 also answers 1 without an assertion. This is unlike the
    // unknown-kind test below, so the filter check happens before the kind is looked at.
    EXPECT_EQ(deliver(dialog, 0, kMessage), 1);
    EXPECT_EQ(deliver(dialog, 1, kMessage), 1);
    EXPECT_TRUE(trainingFiles().empty());
    EXPECT_EQ(dialog.spamCount(), 3);
    EXPECT_TRUE(assertions.reports.empty());
}

TEST_F(GuiDialogTest, AnUnknownKindFailsAnAssertionAndGetsTheDefaultAnswer) {
    GuiDialog dialog(loop, settings, parts());
    dialog.create();
    storage.probability = 1.0;
    // With the filter on, kind 1 is not a known kind. It is answered 0, nothing is stored or
    // counted, and one assertion reports a failed false.
    EXPECT_EQ(deliver(dialog, 1, kMessage), 0);
    EXPECT_TRUE(trainingFiles().empty());
    EXPECT_EQ(dialog.spamCount(), 0);
    ASSERT_EQ(assertions.reports.size(), 1u);
    EXPECT_NE(assertions.reports[0].find("Message: false\nFile: GuiDialog\nLine: 405\n"), std::string::npos)
        << assertions.reports[0];
}

TEST_F(GuiDialogTest, AMissingRecordOrPayloadIsAssertedAndHandledSafely) {
    GuiDialog dialog(loop, settings, parts());
    dialog.create();
    // A null record answers 0 with an assertion on lParam.
    EXPECT_EQ(loop.sendMessage(dialog.handle(), WM_COPYDATA, 0, 0), 0);
    CopyDataStruct empty;  // no bytes, no pointer
    // A record with no bytes still answers 1 and asserts on the buffer. Nothing is stored for it.
    EXPECT_EQ(loop.sendMessage(dialog.handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&empty)), 1);
    ASSERT_EQ(assertions.reports.size(), 2u);
    EXPECT_NE(assertions.reports[0].find("Message: lParam\nFile: GuiDialog\nLine: 374\n"), std::string::npos);
    EXPECT_NE(assertions.reports[1].find("Message: buffer\nFile: GuiDialog\nLine: 381\n"), std::string::npos);
    EXPECT_TRUE(trainingFiles().empty());
}

TEST_F(GuiDialogTest, AFailingStoreAnswersZeroIsReportedOnceAndTheCountStaysSaved) {
    GuiDialog dialog(loop, settings, parts());
    dialog.create();
    storage.probability = 1.0;
    // Builds the mail the same way the window does for a spam verdict, so getFileName gives the
    // exact path to make unwritable.
    const Mail mail(true, kMessage.data(), static_cast<std::uint32_t>(kMessage.size()), Mail::kMaxWordLength);
    files.failingPaths.insert(std::string(kTrainingFolder) + "/" + mail.getFileName());

    // The store fails and the answer is 0.
    EXPECT_EQ(deliver(dialog, 0, kMessage), 0);

    ASSERT_EQ(reporter.unexpected.size(), 1u);
    // The error is reported once as unexpected, and its prefix names the window procedure.
    EXPECT_EQ(reporter.unexpected[0].rfind("GuiDialog::WindowProc GuiDialog:409 ", 0), 0u)
        << reporter.unexpected[0];
    util::config::XMLConfigImpl saved(kConfigPath, util::config::XMLConfigImpl::kSourceIsPath, files, files);
    // The count was saved as 1 even though storing failed, so the count is saved before the mail
    // is stored.
    EXPECT_EQ(saved.getInt("NumberOfAutomaticallyClassifiedSpam"), 1);
    EXPECT_TRUE(trainingFiles().empty());
}

TEST_F(GuiDialogTest, KeepCountsFollowTheKeptMessagesChoice) {
    // Each pair is a choice index and the count of kept messages it stands for. Index 0 gives -1,
    // which means keep all, and index 1 gives 0, which means keep none.
    const std::pair<std::int32_t, std::int32_t> cases[] = {{0, -1},  {1, 0},    {2, 50},   {3, 100},
                                                           {4, 500}, {5, 1000}, {6, 5000}, {7, 10000}};
    for (const auto& [index, count] : cases) {
        EXPECT_EQ(GuiDialog::keepCount(index), count) << index;
    }
    EXPECT_TRUE(assertions.reports.empty());
    // Both out-of-range indexes give the keep-all value and raise one assertion each, so two
    // reports follow.
    EXPECT_EQ(GuiDialog::keepCount(8), -1);
    EXPECT_EQ(GuiDialog::keepCount(-1), -1);
    EXPECT_EQ(assertions.reports.size(), 2u);
}

class GuiDialogTrimTest : public GuiDialogTest {
  protected:
    // Keep choice 1 maps to a count of 0, so trimming removes every training file.
    GuiDialogTrimTest() : GuiDialogTest(configuration(true, 1, 0)) {}  // "no": keep none
};

TEST_F(GuiDialogTrimTest, TheTimerTrimsTheTrainingArenaOnceTheCounterPassedItsLimit) {
    GuiDialog dialog(loop, settings, parts());
    dialog.create();
    files.put(std::string(kTrainingFolder) + "/A", "a");
    files.put(std::string(kTrainingFolder) + "/B", "b");
    // The loop sends kTrimTicks + 1 ticks. The counter has reached its limit but has not passed
    // it, so nothing is trimmed yet.
    for (std::uint32_t tick = 0; tick <= GuiDialog::kTrimTicks; ++tick) {
        loop.sendMessage(dialog.handle(), WM_TIMER, GuiDialog::kTimerId, 0);
    }
    EXPECT_EQ(trainingFiles().size(), 2u) << "not before the counter passed its limit";
    // This is tick kTrimTicks + 2, and both files go.
    loop.sendMessage(dialog.handle(), WM_TIMER, GuiDialog::kTimerId, 0);
    EXPECT_TRUE(trainingFiles().empty());
    files.put(std::string(kTrainingFolder) + "/C", "c");
    // The counter started again after the trim, so one tick leaves the new file in place.
    loop.sendMessage(dialog.handle(), WM_TIMER, GuiDialog::kTimerId, 0);
    EXPECT_EQ(trainingFiles().size(), 1u) << "the counter starts again";
    EXPECT_TRUE(reporter.empty());
}

TEST_F(GuiDialogTest, KeepingAllMessagesNeverTrims) {
    GuiDialog dialog(loop, settings, parts());
    dialog.create();
    files.put(std::string(kTrainingFolder) + "/A", "a");
    // Choice 0 maps to -1 (keep all). Even after 2 * kTrimTicks + 5 ticks, which pass the limit
    // twice, the file stays.
    for (std::uint32_t tick = 0; tick <= 2 * GuiDialog::kTrimTicks + 4; ++tick) {
        loop.sendMessage(dialog.handle(), WM_TIMER, GuiDialog::kTimerId, 0);
    }
    EXPECT_EQ(trainingFiles().size(), 1u);
}

TEST_F(GuiDialogTest, ConstructionAppliesTheAutostartSettingAndReportsItsFailure) {
    autostart.fails = true;
    // The autostart setting is applied while the window is built and before create. The failing
    // create is reported as an error, and construction still finishes.
    GuiDialog dialog(loop, settings, parts());
    EXPECT_EQ(autostart.calls, std::vector<std::string>{"create"});
    ASSERT_EQ(reporter.errors.size(), 1u);
    // The error text is kAutostartFailed followed by the exception's own text.
    EXPECT_EQ(reporter.errors[0], std::string(GuiDialog::kAutostartFailed) + "no room");
    EXPECT_EQ(dialog.aboutTitle(), "Thank you for using Yarrow Spam Filter v3.00.");
}

TEST_F(GuiDialogTest, ADatabaseChangeIsSavedAndMarksTheProgramList) {
    GuiDialog dialog(loop, settings, parts());
    // The window is built but not created. The save on add comes through the window listening to
    // the database, which the test after shutdown confirms.
    const int saves = files.saves;
    database.add("claws-mail", "Claws Mail");
    EXPECT_EQ(files.saves, saves + 1);
    EXPECT_TRUE(files.files.count(kProgramsPath));
    EXPECT_TRUE(dialog.programListDirty());
}

TEST_F(GuiDialogTest, InitialisationServesMailStartsTheBridgeAndGoesOnWithoutTrayOrHotkeys) {
    settings.minimized = true;
    GuiDialog dialog(loop, settings, parts());
    // A letter is tried only when its turn comes, so making 'C' the only free key after
    // construction still counts, and tried shows the order A, B, C.
    showHotKey.available = 'C';
    // Reset here because the counter is global and other tests also start the bridge.
    initializeCalls = 0;
    // Shutdown from the tray menu, once the modal run is under way.
    dialog.create();
    // Posted before the run begins, so the shutdown command is handled inside runModal's loop.
    loop.postMessage(dialog.handle(), WM_COMMAND, GuiDialog::kCommandShutdown, 0);
    const WindowHandle handle = dialog.handle();

    // Shutdown ends the run with 1.
    EXPECT_EQ(dialog.runModal(), 1);

    EXPECT_EQ(initializeCalls, 1);
    EXPECT_EQ(initializedWindow, handle);
    // The window tries letters in order and keeps the first one it gets. Its text shows all three
    // modifiers together with the key.
    EXPECT_EQ(showHotKey.tried, (std::vector<std::uint32_t>{'A', 'B', 'C'}));
    EXPECT_EQ(dialog.showWindowHotKeyText(), "CONTROL + SHIFT + ALT + C");
    EXPECT_FALSE(showHotKey.registered) << "unregistered at shutdown";
    // A minimized start keeps the window hidden for the whole run.
    EXPECT_FALSE(dialog.visible());
    EXPECT_EQ(statusArea.adds, 1);
    ASSERT_EQ(reporter.messages.size(), 1u);
    // The headless status area cannot add an icon. The user is told once, in a message that starts
    // with kNoTrayPrefix and the show-window hotkey, followed by the status area's failure text.
    EXPECT_EQ(reporter.messages[0].rfind(std::string(GuiDialog::kNoTrayPrefix) +
                                             "CONTROL + SHIFT + ALT + C\n\n" + HeadlessStatusArea::kAddFailed,
                                         0),
              0u)
        << reporter.messages[0];
    // After the clean-up the database no longer reaches the window.
    const int saves = files.saves;
    database.add("mutt", "Mutt");
    // No save follows the add, so shutdown detached the window's database listener.
    EXPECT_EQ(files.saves, saves);
}

TEST_F(GuiDialogTest, AFailedInitialisationLeavesNeitherThePagesNorTheDatabasePointingAtTheWindow) {
    // runModal throws because the mail service cannot start in a folder that does not exist.
    settings.runtimeFolder = runtime.file("no-such-folder");  // the mail socket cannot be served
    {
        GuiDialog dialog(loop, settings, parts());
        EXPECT_ANY_THROW(dialog.runModal());
    }
    // The failed run and the window's destruction leave no page host attached and no database
    // listener behind.
    EXPECT_FALSE(pages.attached());
    const int saves = files.saves;
    database.add("mutt", "Mutt");
    EXPECT_EQ(files.saves, saves);
}

TEST_F(GuiDialogTest, TheCloseBoxHidesAndASessionEndEndsTheRun) {
    GuiDialog dialog(loop, settings, parts());
    dialog.create();
    // Both messages are queued before the run and handled in order. The close box only hides the
    // window, and the session end then ends the run.
    loop.postMessage(dialog.handle(), WM_CLOSE, 0, 0);
    // WM_QUERYENDSESSION is what SIGTERM and SIGINT become.
    loop.postMessage(dialog.handle(), WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP);
    EXPECT_EQ(dialog.runModal(), 1) << "the close box did not end the run (that would be IDCANCEL)";
    EXPECT_FALSE(dialog.visible());
    EXPECT_TRUE(reporter.errors.empty());
}

TEST_F(GuiDialogTest, TrayClicksShowTheWindowOfferTheMenuAndTheTrayHostsReturnAddsTheIconAgain) {
    settings.minimized = true;
    GuiDialog dialog(loop, settings, parts());
    dialog.create();
    EXPECT_EQ(
        loop.sendMessage(dialog.handle(), GuiDialog::kTrayCallbackMessage, GuiDialog::kIconId, WM_LBUTTONUP),
        1);
    EXPECT_TRUE(dialog.visible());
    EXPECT_EQ(
        loop.sendMessage(dialog.handle(), GuiDialog::kTrayCallbackMessage, GuiDialog::kIconId, WM_RBUTTONUP),
        1);
    // A right click pops up the seven-item menu, and its last item sends the shutdown command.
    ASSERT_EQ(statusArea.menu.size(), 7u);
    EXPECT_EQ(statusArea.menu.back().text, "Shutdown");
    EXPECT_EQ(statusArea.menu.back().command, GuiDialog::kCommandShutdown);
    // A different icon id is not handled and answers 0.
    EXPECT_EQ(loop.sendMessage(dialog.handle(), GuiDialog::kTrayCallbackMessage, GuiDialog::kIconId + 1,
                               WM_LBUTTONUP),
              0)
        << "another icon's message is not the tray's";
    // Only create ran and not runModal, so the single add counted is the re-add made for the
    // taskbar-created message.
    EXPECT_EQ(loop.sendMessage(dialog.handle(), dialog.taskbarCreatedMessage(), 0, 0), 1);
    EXPECT_EQ(statusArea.adds, 1);
}

// The pages.

constexpr std::string_view kStart = "SETTINGS_START_AUTOMATICALLY_CHECKBOX";
// Element ids of the page that the window reads and writes, shared by the page tests below.
constexpr std::string_view kFilter = "SETTINGS_FILTER_ENABLED_CHECKBOX";
constexpr std::string_view kKeep = "SETTINGS_KEEP_X_EMAILS";
constexpr std::string_view kList = "ADVANCED_MAIL_LIST";
constexpr std::string_view kRemove = "ADVANCED_REMOVE_FILE_BUTTON";
constexpr std::string_view kViewInfo = "SettingsViewInfoButton";
constexpr std::string_view kLog = "SettingsLogButton";
constexpr std::string_view kMenu = "SETTINGS_PROTECT_FROM_MENU_CHECKBOX";

TEST_F(GuiDialogTest, TheMenuOptInWritesTheEntriesOfTheListedProgramsAndShowsWhatTheMenuDoes) {
    menu.on = true;
    GuiDialog dialog(loop, settings, parts());
    open(dialog);
    // The box's state at load comes from isOn, not from the configuration.
    EXPECT_TRUE(pages.element(kMenu).checked) << "the state is read from the desktop's files";
    pages.element(kMenu).checked = false;
    // A click is handled (true), and the unchecked box turns the protection off.
    EXPECT_TRUE(pages.click(kMenu));
    EXPECT_FALSE(menu.on);

    database.add("claws-mail", "Claws Mail");
    database.add("mpop", "mpop");
    pages.element(kMenu).checked = true;
    pages.click(kMenu);
    // The window's order of program keys is not checked here, so the test sorts the list before it
    // compares.
    std::sort(menu.turnedOnWith.begin(), menu.turnedOnWith.end());
    EXPECT_EQ(menu.turnedOnWith, (std::vector<std::string>{"claws-mail", "mpop"}));
    EXPECT_TRUE(pages.element(kMenu).checked);
    EXPECT_TRUE(reporter.empty());

    menu.on = false;
    menu.fails = true;
    // fails is set, so turnOn throws. The error is reported with kMenuProtectionFailed, and the
    // box is unchecked again to match the unchanged state.
    pages.click(kMenu);
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(reporter.errors[0], std::string(GuiDialog::kMenuProtectionFailed) + "read-only folder");
    EXPECT_FALSE(pages.element(kMenu).checked) << "the box shows that the menu is unchanged";
}

TEST_F(GuiDialogTest, ThePageShowsTheStateAndItsControlsChangeTheConfigurationAndTheAutostartEntry) {
    GuiDialog dialog(loop, settings, parts());
    open(dialog);
    EXPECT_EQ(pages.element("WelcomeNumberOfClassifiedSpam").html,
              "So far it has relieved you from the burden of <b>0 spam</b> e-mails.");
    EXPECT_EQ(pages.element("ABOUT_TITLE").text, "Thank you for using Yarrow Spam Filter v3.00.");
    EXPECT_TRUE(pages.element(kStart).checked);
    EXPECT_TRUE(pages.element(kFilter).checked);
    // Index 0 matches KeepXEmails 0 in the default configuration.
    EXPECT_EQ(pages.element(kKeep).selectedIndex, 0);

    pages.element(kStart).checked = false;
    EXPECT_TRUE(pages.click(kStart));
    pages.element(kFilter).checked = false;
    EXPECT_TRUE(pages.click(kFilter));
    EXPECT_TRUE(pages.select(kKeep, 3));

    // The construction-time create comes first, and unchecking the start box adds a remove.
    EXPECT_EQ(autostart.calls, (std::vector<std::string>{"create", "remove"}));
    EXPECT_FALSE(savedConfiguration().getBool("StartAutomatically"));
    EXPECT_FALSE(savedConfiguration().getBool("FilterEnabled"));
    // The filter flag changes in the running window as well as in the saved file.
    EXPECT_FALSE(dialog.filterEnabled());
    EXPECT_EQ(savedConfiguration().getInt("KeepXEmails"), 3) << "the index, not the count";

    pages.element(kStart).checked = true;
    pages.click(kStart);
    EXPECT_EQ(autostart.calls.back(), "create");
    EXPECT_TRUE(savedConfiguration().getBool("StartAutomatically"));
    // Index -1 means no choice, and the stored index stays 3.
    pages.select(kKeep, -1);
    EXPECT_EQ(savedConfiguration().getInt("KeepXEmails"), 3) << "no choice changes nothing";
    EXPECT_TRUE(reporter.empty());
}

TEST_F(GuiDialogTest, TheSettingsPageNamesThePortTheProxyListensOnOnceItIsKnown) {
    std::optional<std::uint16_t> port;
    // The lambda captures port by reference, so each load reads the current value.
    settings.proxyPortInUse = [&] { return port; };
    GuiDialog dialog(loop, settings, parts());
    open(dialog);
    // While no port is known, the page shows 11110.
    EXPECT_EQ(pages.element("SettingsProxyPort").text, "11110");

    port = 11111;  // another program had 11110
    // The page is read again only on load. The new value appears after reloading.
    pages.load();
    EXPECT_EQ(pages.element("SettingsProxyPort").text, "11111");
}

TEST_F(GuiDialogTest, TheTrainingPageShowsHowFarTheFilterHasLearnt) {
    GuiDialog dialog(loop, settings, parts());
    open(dialog);
    const std::string fresh = pages.element("TRAINING_LEARNING_STATE").html;
    // With no training, each class shows 0 messages and a progress bar at 0 of the 4000 distinct
    // words it needs, and the page asks for both kinds of mail.
    EXPECT_EQ(fresh.rfind("<dl class=\"settings\"><dt>Good mail</dt><dd>0 messages trained, 0 of the 4000 "
                          "different words needed <progress max=\"4000\" value=\"0\"",
                          0),
              0u)
        << fresh;
    EXPECT_NE(fresh.find("Mark some good mail as Good and some spam as Spam"), std::string::npos) << fresh;

    // Spam only: the page asks for good mail.
    std::string spam;
    // Builds 4500 distinct words ("w0" to "w4499"), more than the 4000 needed.
    for (int i = 0; i < 4500; ++i) {
        spam += "w" + std::to_string(i) + " ";
    }
    classifier.train("spam", spam);
    // The message count on the page comes from the configuration and not from the classifier, so
    // it is set here by hand.
    config.setInt("TrainedOnSpam", 1);
    pages.load();
    const std::string oneSided = pages.element("TRAINING_LEARNING_STATE").html;
    // The text gives the true 4500, while the progress value stops at its maximum of 4000.
    EXPECT_NE(oneSided.find("<dt>Spam</dt><dd>1 message trained, 4500 of the 4000 different words needed "
                            "<progress max=\"4000\" value=\"4000\""),
              std::string::npos)
        << oneSided;
    EXPECT_NE(oneSided.find("Mark some good mail as Good too: "), std::string::npos) << oneSided;

    // Once the good class has the same words, both sides pass the threshold and the page shows
    // kReady.
    classifier.train("good", spam);
    pages.load();
    EXPECT_NE(pages.element("TRAINING_LEARNING_STATE").html.find(LearningStateView::kReady),
              std::string::npos);
}

TEST_F(GuiDialogTest, TheProgramListShowsEachProgramsStateAndTheButtonsFollowTheSelection) {
    database.add("mpop", "mpop");
    database.add("claws-mail", "Claws Mail");
    database.add("fetchmail", "fetchmail");
    // One program is marked protected and one gets an error, so the list can show all three text
    // forms.
    database.get("mpop").setProtected(true);
    database.get("fetchmail").setError("It has not fetched mail through the filter yet.");
    GuiDialog dialog(loop, settings, parts());
    open(dialog);
    // The database is sorted here so the expected texts follow the same order as the list the
    // window filled.
    database.sort();
    std::vector<std::string> expected;
    for (const auto& program : database.programs()) {
        expected.push_back(program.getKey() == "mpop"        ? "mpop (protected)"
                           : program.getKey() == "fetchmail" ? "fetchmail (error - click on 'View info')"
                                                             : "Claws Mail");
    }
    EXPECT_EQ(pages.optionTexts(kList), expected);

    // Selecting a row enables both buttons, and index -1 disables them again.
    pages.select(kList, 1);
    EXPECT_FALSE(pages.element(kRemove).disabled);
    EXPECT_FALSE(pages.element(kViewInfo).disabled);
    pages.select(kList, -1);
    EXPECT_TRUE(pages.element(kRemove).disabled);
    EXPECT_TRUE(pages.element(kViewInfo).disabled);

    // Another page: the list waits for the settings page.
    pages.absent.insert(std::string(kList));
    database.add("mutt", "Mutt");
    pages.load();
    EXPECT_TRUE(dialog.programListDirty());
    pages.absent.clear();
    pages.load();
    EXPECT_FALSE(dialog.programListDirty());
    EXPECT_EQ(pages.optionTexts(kList).size(), 4u);
}

// Returns the position in the database's current order, or -1 when the key is missing. A list row
// has the same index only while the list follows that order.
std::int32_t indexOf(const brindle::yarrowspam::EmailProgramDatabase& database, const std::string& key) {
    const auto& programs = database.programs();
    for (std::size_t i = 0; i < programs.size(); ++i) {
        if (programs[i].getKey() == key) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

TEST_F(GuiDialogTest, ViewInfoAndRemoveActOnTheSelectedProgramAndDoNothingWithoutOne) {
    database.add("mpop", "mpop");
    database.add("fetchmail", "fetchmail");
    database.get("mpop").setProtected(true);
    database.get("fetchmail").setError("Point it at 127.0.0.1.");
    GuiDialog dialog(loop, settings, parts());
    open(dialog);

    // With nothing selected, both clicks are handled but do nothing: no message, and no program
    // removed.
    EXPECT_TRUE(pages.click(kViewInfo));
    EXPECT_TRUE(pages.click(kRemove));
    EXPECT_TRUE(reporter.empty());
    EXPECT_EQ(database.programs().size(), 2u);

    pages.select(kList, indexOf(database, "mpop"));
    pages.click(kViewInfo);
    pages.select(kList, indexOf(database, "fetchmail"));
    pages.click(kViewInfo);
    ASSERT_EQ(reporter.messages.size(), 2u);
    // The info text is the name, file name and protection, followed by an Error section only when
    // an error is set.
    EXPECT_EQ(reporter.messages[0], "mpop\nFilename: mpop\nProtected: Yes\n\n");
    EXPECT_EQ(reporter.messages[1],
              "fetchmail\nFilename: fetchmail\nProtected: No\n\nError:\nPoint it at 127.0.0.1.");

    // Remove acts on the last selection. The program is dropped, the restart hint is shown, the
    // list shrinks, both buttons are disabled and the program file is saved without it.
    pages.click(kRemove);
    EXPECT_FALSE(database.contains("fetchmail"));
    ASSERT_EQ(reporter.messages.size(), 3u);
    EXPECT_EQ(reporter.messages[2],
              "If fetchmail is currently running, you will have to restart it before the spam filter is "
              "deactivated.");
    EXPECT_EQ(pages.optionTexts(kList), std::vector<std::string>{"mpop (protected)"});
    EXPECT_TRUE(pages.element(kRemove).disabled);
    EXPECT_TRUE(pages.element(kViewInfo).disabled);
    EXPECT_NE(files.text(kProgramsPath).find("mpop"), std::string::npos);
    EXPECT_EQ(files.text(kProgramsPath).find("fetchmail"), std::string::npos) << "saved without it";
}

/// A program installed with a desktop entry, under a temporary XDG data folder.
class DesktopFolders {
  public:
    // Remembers the pointers that getenv returned, then points the data home at a temporary folder
    // and the data dirs at a path that does not exist. This way only entries written here can be
    // found.
    DesktopFolders() : _home(getenv("XDG_DATA_HOME")), _dirs(getenv("XDG_DATA_DIRS")) {
        std::filesystem::create_directories(folder.path() / "applications");
        std::filesystem::create_directories(folder.path() / "bin");
        setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
        setenv("XDG_DATA_DIRS", folder.file("none").c_str(), 1);
    }
    // A variable that was unset before is unset again rather than set to an empty value.
    ~DesktopFolders() {
        restore("XDG_DATA_HOME", _home);
        restore("XDG_DATA_DIRS", _dirs);
    }
    /// An executable file; with a desktop entry named `name` unless that is empty.
    std::string program(const std::string& file, const std::string& name) {
        const std::string path = folder.file("bin/" + file);
        std::FILE* out = std::fopen(path.c_str(), "w");
        std::fputs("#!/bin/sh\n", out);
        std::fclose(out);
        // owner_all makes the script executable, as a program the file dialog may offer must be.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        if (!name.empty()) {
            std::FILE* entry = std::fopen(folder.file("applications/" + file + ".desktop").c_str(), "w");
            // The doubled percent sign makes printf write a literal "%u" field code after the
            // program path.
            std::fprintf(entry, "[Desktop Entry]\nType=Application\nName=%s\nExec=%s %%u\n", name.c_str(),
                         path.c_str());
            std::fclose(entry);
        }
        return path;
    }
    testsupport::TempFolder folder;

  private:
    static void restore(const char* variable, const char* value) {
        if (value != nullptr) {
            setenv(variable, value, 1);
        } else {
            unsetenv(variable);
        }
    }
    const char* _home;
    const char* _dirs;
};

TEST_F(GuiDialogTest, AddNamesAProgramByItsDesktopEntryOrElseByItsFileNameAndIgnoresOneAlreadyListed) {
    DesktopFolders desktop;
    const std::string sylpheed = desktop.program("sylpheed", "Sylpheed Mail");
    const std::string fetcher = desktop.program("popfetch", "");
    GuiDialog dialog(loop, settings, parts());
    open(dialog);

    // The answers are used in order: a program with a desktop entry, one without, the first again
    // (already listed, so ignored) and a cancelled dialog.
    dialogs.fileAnswers = {sylpheed, fetcher, sylpheed, std::nullopt};
    for (int click = 0; click < 4; ++click) {
        EXPECT_TRUE(pages.click("ADVANCED_ADD_FILE_BUTTON"));
    }

    ASSERT_EQ(dialogs.opens.size(), 4u);
    // The open dialog requires an existing file and uses kProgramFilter.
    EXPECT_TRUE(dialogs.opens[0].mustExist);
    EXPECT_EQ(dialogs.opens[0].filter, GuiDialog::kProgramFilter);
    ASSERT_TRUE(database.contains("sylpheed"));
    EXPECT_EQ(database.get("sylpheed").getName(), "Sylpheed Mail");
    ASSERT_TRUE(database.contains("popfetch"));
    // With no desktop entry, the file name is used as the name.
    EXPECT_EQ(database.get("popfetch").getName(), "popfetch");
    EXPECT_EQ(database.programs().size(), 2u);
    // Only the two new programs bring a restart hint. The duplicate and the cancel give none.
    EXPECT_EQ(
        reporter.messages,
        (std::vector<std::string>{"If Sylpheed Mail is currently running, you will have to restart it before "
                                  "the spam filter is activated.",
                                  "If popfetch is currently running, you will have to restart it before the "
                                  "spam filter is activated."}));
    EXPECT_EQ(pages.optionTexts(kList).size(), 2u);
    EXPECT_NE(files.text(kProgramsPath).find("Sylpheed Mail"), std::string::npos);
}

TEST_F(GuiDialogTest, ExportWritesTheTrainingWhereTheUserChoseAndSaysWhere) {
    brindle::classifier::TokenDistributionImpl words(30);
    words.add("viagra", 3);
    classifier.train("spam", words);
    GuiDialog dialog(loop, settings, parts());
    open(dialog);

    // The first save dialog is cancelled and the second returns a path.
    dialogs.fileAnswers = {std::nullopt, std::string("/home/alice/backup.dat")};
    pages.click("SettingsExportTraining");
    EXPECT_TRUE(reporter.empty()) << "cancelled";
    pages.click("SettingsExportTraining");

    ASSERT_EQ(dialogs.saves.size(), 2u);
    EXPECT_EQ(dialogs.saves[0].defaultExtension, "dat");
    EXPECT_EQ(dialogs.saves[0].defaultName, "training");
    EXPECT_EQ(dialogs.saves[0].filter, "Training Files (*.dat)|*.dat|All Files (*.*)|*.*||");
    EXPECT_TRUE(dialogs.saves[0].confirmOverwrite);
    io::filesystem::Bytes expected;
    classifier.getTrainingData(expected);
    // The written file holds exactly the classifier's training data bytes.
    EXPECT_EQ(files.files.at("/home/alice/backup.dat"), expected);
    EXPECT_EQ(
        reporter.successes,
        std::vector<std::string>{"Successfully exported the current training data to "
                                 "'/home/alice/backup.dat'. You can later import this file under 'Import "
                                 "previous training'."});
}

TEST_F(GuiDialogTest, AnImportedFileStoresItsCountsAndClearsTheTrainingHistory) {
    io::filesystem::Bytes exported;
    {
        // A classifier with the same two classes and no training gives a valid training file to
        // import.
        brindle::classifier::ClassifierImpl other;
        other.addClass("good");
        other.addClass("spam");
        other.getTrainingData(exported);
    }
    files.files["/home/alice/backup.dat"] = exported;
    files.put(std::string(kSystemFolder) + "/traininghist.csf", "old marks");
    config.setInt("TrainedOnGood", 7);
    config.setInt("TrainedOnSpam", 9);
    GuiDialog dialog(loop, settings, parts());
    open(dialog);

    // The modal window's user clicks the import button, which takes the next file answer.
    dialogs.users.push_back(
        [](testsupport::RecordingModalPageHost& window) { window.page.click("ImportFileButton"); });
    dialogs.fileAnswers = {std::string("/home/alice/backup.dat")};
    EXPECT_TRUE(pages.click("SETTINGS_IMPORT_TRAINING"));

    EXPECT_EQ(dialogs.pages(), std::vector<std::string>{"/import.html"});
    // An import zeroes both trained counts and deletes the training history file.
    EXPECT_EQ(savedConfiguration().getInt("TrainedOnGood"), 0);
    EXPECT_EQ(savedConfiguration().getInt("TrainedOnSpam"), 0);
    EXPECT_FALSE(files.exists(std::string(kSystemFolder) + "/traininghist.csf"));
    // The imported data is written under applicationDataFolder plus perUserSuffix, not at
    // settings.trainingDataPath.
    EXPECT_EQ(files.files.at("/data/brindlehq/Yarrow Spam Filter 3.00/system/training.dat"), exported);
    EXPECT_EQ(reporter.successes.size(), 1u);

    // Closed without an import: nothing changes.
    files.put(std::string(kSystemFolder) + "/traininghist.csf", "marks");
    // No user is queued this time, so the import window closes without importing and the history
    // file stays.
    pages.click("SETTINGS_IMPORT_TRAINING");
    EXPECT_TRUE(files.exists(std::string(kSystemFolder) + "/traininghist.csf"));
}

TEST_F(GuiDialogTest, TheErrorLogIsOfferedWhenALogExistsAndShowsBothLogsEscapedWithTheSystemInformation) {
    GuiDialog dialog(loop, settings, parts());
    open(dialog);
    // With neither log present, the log button is disabled.
    EXPECT_TRUE(pages.element(kLog).disabled);

    files.put("/user/log/guiassertions.txt", "Message: <script>alert('x')</script>\nLine: 12\n");
    files.put("/user/log/dllassertions.txt", "Interceptor report: a & b\n");
    pages.load();
    EXPECT_FALSE(pages.element(kLog).disabled);
    EXPECT_TRUE(pages.click(kLog));

    ASSERT_EQ(dialogs.windows.size(), 1u);
    const auto& window = dialogs.windows[0];
    EXPECT_EQ(window.page, "/message.html");
    EXPECT_EQ(window.caption, "Error log");
    EXPECT_FALSE(window.elements.at("MESSAGE_CHECKBOX").visible);
    EXPECT_FALSE(window.elements.at("MESSAGE_BUTTON_YES").visible);
    const std::string& html = window.elements.at("MESSAGE_TEXT").html;
    unsigned major = osInfo.majorVersion();
    unsigned minor = osInfo.minorVersion();
    // The system information is built from the same osInfo the window reads, so the expected text
    // matches on any host. The log text is HTML-escaped, and a <br/> follows each newline.
    const std::string expected =
        "<h2>Error log</h2>This log will reveal possible bugs in Yarrow Spam Filter. To help me out to fix "
        "those "
        "bugs, please <a href=\"mailto:support@yarrowspamfilter.org\">email me</a> this log file (copy and "
        "paste "
        "it into email). Many thanks!!!<h3>System Information</h3>" +
        osInfo.name() + " version " + std::to_string(major) + "." + std::to_string(minor) + " " +
        osInfo.servicePackText() + " Native 64-bit OS: " + (osInfo.isNative64() ? "Yes" : "No") +
        "<br />Yarrow Spam Filter v3.00<h3>Assertions</h3>"
        "Message: &lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;\n<br/>Line: 12\n<br/>"
        "Interceptor report: a &amp; b\n<br/>";
    EXPECT_EQ(html, expected);

    // Empty logs show nothing.
    files.put("/user/log/guiassertions.txt", "");
    files.put("/user/log/dllassertions.txt", "");
    // When both logs are empty, no window opens and the count stays at one.
    pages.click(kLog);
    EXPECT_EQ(dialogs.windows.size(), 1u);
}

TEST_F(GuiDialogTest, TipsManualTrainingFolderAndTheTrayMenuOpenWhatTheyName) {
    GuiDialog dialog(loop, settings, parts());
    open(dialog);
    EXPECT_TRUE(pages.click("OPEN_TIPS_AND_TRICKS"));
    ASSERT_EQ(dialogs.windows.size(), 1u);
    EXPECT_EQ(dialogs.windows[0].caption, "Tips and tricks");
    EXPECT_EQ(dialogs.windows[0].elements.at("MESSAGE_TEXT").html, GuiDialog::kTipsAndTricks);
    EXPECT_FALSE(dialogs.windows[0].elements.at("MESSAGE_CHECKBOX").visible);

    // The page buttons and the tray commands lead to the same targets: the manual under
    // programFolder as a file URL, the training folder path and the donate link.
    EXPECT_TRUE(pages.click("MANUAL_OPEN"));
    EXPECT_TRUE(pages.click("TRAINING_OPEN_TRAINING_FOLDER_BUTTON"));
    loop.sendMessage(dialog.handle(), WM_COMMAND, GuiDialog::kCommandManual, 0);
    loop.sendMessage(dialog.handle(), WM_COMMAND, GuiDialog::kCommandTrainingFolder, 0);
    loop.sendMessage(dialog.handle(), WM_COMMAND, GuiDialog::kCommandILikeIt, 0);
    EXPECT_EQ(shell.opened, (std::vector<std::string>{"file:///opt/yarrow/manual.html", kTrainingFolder,
                                                      "file:///opt/yarrow/manual.html", kTrainingFolder,
                                                      "https://www.yarrowspamfilter.org/donate"}));
    EXPECT_TRUE(reporter.empty());
}

/// The user of the hotkey window: ticks its box when asked, presses Control+Shift and `key`, and ends
/// the window with `button`.
testsupport::RecordingModalPageHost::User pressInHotkeyWindow(std::int32_t key, const char* button) {
    // The box is ticked only when it is not, so the click toggles it exactly once. 17 and 16 are
    // the Windows virtual-key codes for Control and Shift. They go down first, then the key goes
    // down and up, and the button ends the window.
    return [key, button](testsupport::RecordingModalPageHost& window) {
        if (!window.page.element("HOTKEY_OPEN_TRAINING_ARENA").checked) {
            window.page.element("HOTKEY_OPEN_TRAINING_ARENA").checked = true;
            window.page.click("HOTKEY_OPEN_TRAINING_ARENA");
        }
        window.page.key("HOTKEY_EDIT", {.down = true, .virtualKey = 17, .control = true});
        window.page.key("HOTKEY_EDIT", {.down = true, .virtualKey = 16, .control = true, .shift = true});
        window.page.key("HOTKEY_EDIT", {.down = true, .virtualKey = key, .control = true, .shift = true});
        window.page.key("HOTKEY_EDIT", {.down = false, .virtualKey = key, .control = true, .shift = true});
        window.page.click(button);
    };
}

TEST_F(GuiDialogTest, SetupHotKeysRegistersAndStoresTheChosenHotkeyOrSaysWhyItCouldNot) {
    GuiDialog dialog(loop, settings, parts());
    open(dialog);
    taHotKey.available = 'T';

    dialogs.users.push_back(pressInHotkeyWindow('T', "HOTKEY_OK"));
    // The hotkey window shows the typed combination, and OK registers it under the training-arena
    // id.
    EXPECT_TRUE(pages.click("SETUP_HOT_KEYS"));
    ASSERT_EQ(dialogs.pages(), std::vector<std::string>{"/hotkey.html"});
    EXPECT_EQ(dialogs.windows[0].caption, "Setup hotkeys");
    EXPECT_EQ(dialogs.windows[0].elements.at("HOTKEY_EDIT").value, "Ctrl+Shift+T");
    EXPECT_TRUE(taHotKey.registered);
    EXPECT_EQ(taHotKey.lastId, GuiDialog::kTrainingArenaHotKeyId);
    // In the Windows hotkey modifier flags, Control is 2 and Shift is 4, so together they give 6.
    EXPECT_EQ(taHotKey.lastModifiers, 6u);
    util::config::XMLConfigImpl saved = savedConfiguration();
    EXPECT_TRUE(saved.getBool("HotKeyOpenTAEnabled"));
    EXPECT_EQ(saved.getInt("HotKeyOpenTANormal"), 'T');
    EXPECT_EQ(saved.getInt("HotKeyOpenTAMods"), 6);
    EXPECT_TRUE(reporter.empty());

    // A combination another program holds: said, nothing stored, the previous hotkey kept.
    dialogs.users.push_back(pressInHotkeyWindow('Q', "HOTKEY_OK"));
    // 'Q' is refused. kSetupHotKeysFailed plus the exception text is reported, the stored key
    // stays 'T' and 'T' is registered again.
    EXPECT_TRUE(pages.click("SETUP_HOT_KEYS"));
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(reporter.errors[0], std::string(GuiDialog::kSetupHotKeysFailed) + "taken");
    EXPECT_EQ(savedConfiguration().getInt("HotKeyOpenTANormal"), 'T');
    EXPECT_TRUE(taHotKey.registered);
    EXPECT_EQ(taHotKey.tried.back(), static_cast<std::uint32_t>('T')) << "the stored hotkey is taken back";

    // Cancel changes nothing; the window opens with the stored combination.
    dialogs.users.push_back([](testsupport::RecordingModalPageHost& window) {
        EXPECT_EQ(window.page.element("HOTKEY_EDIT").value, "Ctrl+Shift+T");
        EXPECT_TRUE(window.page.element("HOTKEY_OPEN_TRAINING_ARENA").checked);
        window.page.element("HOTKEY_OPEN_TRAINING_ARENA").checked = false;
        window.page.click("HOTKEY_OPEN_TRAINING_ARENA");
        window.page.click("HOTKEY_CANCEL");
    });
    const std::size_t tries = taHotKey.tried.size();
    EXPECT_TRUE(pages.click("SETUP_HOT_KEYS"));
    // Cancel makes no registration attempt and stores nothing, even though the box was unticked.
    EXPECT_EQ(taHotKey.tried.size(), tries);
    EXPECT_TRUE(savedConfiguration().getBool("HotKeyOpenTAEnabled"));

    // Unticked and OK: the hotkey is let go and the setting stored.
    dialogs.users.push_back([](testsupport::RecordingModalPageHost& window) {
        window.page.element("HOTKEY_OPEN_TRAINING_ARENA").checked = false;
        window.page.click("HOTKEY_OPEN_TRAINING_ARENA");
        window.page.click("HOTKEY_OK");
    });
    EXPECT_TRUE(pages.click("SETUP_HOT_KEYS"));
    // Unticking and pressing OK unregisters the hotkey and stores the disabled setting, with no
    // new error.
    EXPECT_FALSE(taHotKey.registered);
    EXPECT_FALSE(savedConfiguration().getBool("HotKeyOpenTAEnabled"));
    EXPECT_EQ(reporter.errors.size(), 1u);
}

TEST_F(GuiDialogTest, TheTrainingArenaOpensFromThePageTheTrayAndTheHotkeyAndItsResultsAreStored) {
    // Sets the training-arena hotkey key that the WM_HOTKEY message below carries.
    settings.hotKeyOpenTANormal = 0x59;  // Y
    config.setInt("TrainedOnGood", 7);
    config.setInt("TrainedOnSpam", 9);
    config.setBool("DeleteTAClose", false);
    GuiDialog dialog(loop, settings, parts());
    open(dialog);
    const std::string message = "From: a@example.org\r\nSubject: hello\r\n\r\nsome words to learn\r\n";
    // One mail is stored as good, so the arena lists one row for the user to retrain.
    storage.store(Mail(false, io::filesystem::Bytes(message.begin(), message.end()), Mail::kMaxWordLength));

    // The page's button: the window trains its one row as spam, is resized and closed.
    dialogs.users.push_back([](testsupport::RecordingModalPageHost& host) {
        testsupport::PageElement& input = host.page.element("TA_LIST_INPUT");
        input.options = {{"click 0 ", ""}};
        input.selectedIndex = 0;
        host.page.change("TA_LIST_INPUT");
        host.page.click("TA_SPAM");
        host.page.click("TA_COL_5");
    });
    EXPECT_TRUE(pages.click("TRAINING_OPEN_TRAINING_ARENA_BUTTON"));
    const util::config::XMLConfigImpl saved = savedConfiguration();
    EXPECT_EQ(saved.getInt("TrainedOnGood"), 7);
    // Moving one mail from good to spam raises the spam count from 9 to 10. The good count stays
    // 7.
    EXPECT_EQ(saved.getInt("TrainedOnSpam"), 10);
    EXPECT_EQ(saved.getInt("SortOnColumn"), 5);
    EXPECT_TRUE(saved.getBool("SortAscending"));
    EXPECT_TRUE(files.exists(settings.trainingDataPath)) << "the changed training is saved";

    // The tray's "Training Arena..." and the hotkey open it too; nothing changed, nothing saved.
    files.remove(settings.trainingDataPath);
    loop.sendMessage(dialog.handle(), WM_COMMAND, GuiDialog::kCommandTrainingArena, 0);
    // WM_HOTKEY carries the hotkey id in wParam and the virtual key in the high word of lParam.
    loop.sendMessage(dialog.handle(), WM_HOTKEY, GuiDialog::kTrainingArenaHotKeyId, 0x59 << 16);
    EXPECT_EQ(dialogs.pages(), (std::vector<std::string>{MailStorageDialog::kPage, MailStorageDialog::kPage,
                                                         MailStorageDialog::kPage}));
    // Neither later opening changed the training, so the removed training file was not written
    // again.
    EXPECT_FALSE(files.exists(settings.trainingDataPath));
    EXPECT_TRUE(reporter.empty());
}

}  // namespace
