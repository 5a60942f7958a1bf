// The main window over the real event layer, the real store, configuration and classifier on an
// in-memory file system, and the interceptor bridge over stand-in entry points. The verdict's own
// cases are in IncomingMailVerdict_test.cpp; here it is reached through WM_COPYDATA.

#include "app/GuiDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/testing/FixedProbabilityStorage.h"
#include "platform/html/HeadlessPageHost.h"
#include "platform/info/OsInfoImpl.h"
#include "platform/keyboard/HeadlessHotKey.h"
#include "platform/process/OpenProcessImpl.h"
#include "platform/process/ProcessEnumeratorImpl.h"
#include "platform/process/ProcessNameImpl.h"
#include "platform/statusarea/HeadlessStatusArea.h"
#include "platform/window/CopyDataStruct.h"
#include "platform/window/MessageLoopImpl.h"
#include "spamfilter/EmailProgramDatabaseImpl.h"
#include "spamfilter/MailStorageImpl.h"
#include "spamfilter/SpamCutoffImpl.h"
#include "support/MemoryFileFinder.h"
#include "support/MemoryFileSystem.h"
#include "support/RecordingAssertionHandler.h"
#include "support/RecordingReporter.h"
#include "support/TempFolder.h"
#include "support/config/XMLConfigImpl.h"
#include "support/debug/AssertionHandler.h"
#include "support/exceptions/Exceptions.h"

namespace {

using namespace windows::window;
using brindle::yarrowspam::Mail;

constexpr const char* kConfigPath = "/user/system/defaultuserconfig.cfg";
constexpr const char* kTrainingFolder = "/user/training";
constexpr const char* kSystemFolder = "/user/system";
constexpr const char* kProgramsPath = "/user/system/emailprograms.dat";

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

/// A hotkey that can be had only for the given keys.
class SelectiveHotKey : public windows::devices::keyboard::HotKey {
  public:
    void registerHotKey(WindowHandle, std::int32_t, std::uint32_t, std::uint32_t virtualKey) override {
        tried.push_back(virtualKey);
        if (virtualKey != available) {
            throw exceptions::HotKeyException("taken");
        }
        registered = true;
    }
    void unregisterHotKey() override { registered = false; }
    bool isRegistered() const override { return registered; }
    std::uint32_t available = 0;
    bool registered = false;
    std::vector<std::uint32_t> tried;
};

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

int initializeCalls = 0;
std::uint64_t initializedWindow = 0;
int fakeInitialize(std::uint64_t window, const char*) {
    ++initializeCalls;
    initializedWindow = window;
    return 0;
}
std::int32_t fakeGuard(std::uint32_t) {
    return 0;
}
const wchar_t* fakeError() {
    return nullptr;
}
void fakeDeinitialize() {}

class GuiDialogTest : public ::testing::Test {
  protected:
    GuiDialogTest() : GuiDialogTest(configuration(true, 0, 0)) {}
    explicit GuiDialogTest(const std::string& configText)
        : _put(files, configText),
          config(kConfigPath, util::config::XMLConfigImpl::kSourceIsPath, files, files),
          storage(files, files, files, files, finder, reporter, classifier, kTrainingFolder, kSystemFolder),
          interceptor(reporter, exports(), database, processes, osInfo, processOpener, processName) {
        classifier.addClass("good");
        classifier.addClass("spam");
        settings.productName = "Yarrow Spam Filter";
        settings.version = "3.00";
        settings.trainingDataPath = "/user/system/training.dat";
        settings.guiAssertionsPath = "/user/log/guiassertions.txt";
        settings.dllAssertionsPath = "/user/log/dllassertions.txt";
        settings.runtimeFolder = runtime.path().string();
    }

    static brindle::yarrowspam::InterceptorDllExports exports() {
        brindle::yarrowspam::InterceptorDllExports entries;
        entries.initialize = fakeInitialize;
        entries.guardProcess = fakeGuard;
        entries.getLastGuardErrorString = fakeError;
        entries.deinitialize = fakeDeinitialize;
        return entries;
    }

    GuiDialogParts parts() {
        return GuiDialogParts{reporter, config,  autostart,  statusArea, interceptor, classifier,
                              database, storage, showHotKey, taHotKey,   taRect,      emailRect,
                              cutoff,   files,   files,      pages};
    }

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
            if (path.rfind(std::string(kTrainingFolder) + "/", 0) == 0) {
                names.push_back(path);
            }
        }
        return names;
    }

    struct Put {
        Put(testsupport::MemoryFileSystem& files, const std::string& text) { files.put(kConfigPath, text); }
    };

    testsupport::RecordingAssertionHandler assertions;
    debug::AssertionHandlerInitializer installed{assertions};
    testsupport::TempFolder runtime;
    MessageLoopImpl loop;
    testsupport::MemoryFileSystem files;
    Put _put;
    testsupport::MemoryFileFinder finder{files};
    testsupport::RecordingReporter reporter;
    util::config::XMLConfigImpl config;
    brindle::classifier::ClassifierImpl classifier;
    FixedProbabilityStorage storage;
    brindle::yarrowspam::EmailProgramDatabaseImpl database{kProgramsPath, files, files, files};
    windows::info::OsInfoImpl osInfo;
    windows::process::ProcessEnumeratorImpl processes;
    windows::process::OpenProcessImpl processOpener;
    windows::process::ProcessNameImpl processName{osInfo};
    brindle::yarrowspam::InterceptorDll interceptor;
    RecordingAutostart autostart;
    RecordingStatusArea statusArea{GuiDialog::kIconId, GuiDialog::kTrayCallbackMessage, "Click to open."};
    SelectiveHotKey showHotKey;
    windows::devices::keyboard::HeadlessHotKey taHotKey;
    WindowRect taRect;
    WindowRect emailRect;
    brindle::yarrowspam::SpamCutoffImpl cutoff{4};  // 0.8
    HeadlessPageHost pages;
    GuiDialogSettings settings;
};

const std::string kMessage = "+OK 40 octets\r\nSubject: hello\r\n\r\n..dotted line\r\nbody\r\n.\r\n";

TEST_F(GuiDialogTest, TheVerdictAnswersThroughTheWindowAndSpamUpdatesTheWelcomeStatistics) {
    files.put(kConfigPath, configuration(true, 0, 41));
    config.reload();
    GuiDialog dialog(loop, settings, parts());
    dialog.create();
    EXPECT_EQ(dialog.welcomeStatistics(),
              "So far it has relieved you from the burden of <b>41 spam</b> e-mails.");
    storage.probability = 1.0;
    ASSERT_EQ(deliver(dialog, 0, kMessage), 2);
    EXPECT_EQ(dialog.welcomeStatistics(),
              "So far it has relieved you from the burden of <b>42 spam</b> e-mails.");
    storage.probability = 0.1;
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
    EXPECT_EQ(loop.sendMessage(dialog.handle(), WM_COPYDATA, 0, 0), 0);
    CopyDataStruct empty;  // no bytes, no pointer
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
    const Mail mail(true, kMessage.data(), static_cast<std::uint32_t>(kMessage.size()), Mail::kMaxWordLength);
    files.failingPaths.insert(std::string(kTrainingFolder) + "/" + mail.getFileName());

    EXPECT_EQ(deliver(dialog, 0, kMessage), 0);

    ASSERT_EQ(reporter.unexpected.size(), 1u);
    EXPECT_EQ(reporter.unexpected[0].rfind("GuiDialog::WindowProc GuiDialog:409 ", 0), 0u)
        << reporter.unexpected[0];
    util::config::XMLConfigImpl saved(kConfigPath, util::config::XMLConfigImpl::kSourceIsPath, files, files);
    EXPECT_EQ(saved.getInt("NumberOfAutomaticallyClassifiedSpam"), 1);
    EXPECT_TRUE(trainingFiles().empty());
}

TEST_F(GuiDialogTest, KeepCountsFollowTheKeptMessagesChoice) {
    const std::pair<std::int32_t, std::int32_t> cases[] = {{0, -1},  {1, 0},    {2, 50},   {3, 100},
                                                           {4, 500}, {5, 1000}, {6, 5000}, {7, 10000}};
    for (const auto& [index, count] : cases) {
        EXPECT_EQ(GuiDialog::keepCount(index), count) << index;
    }
    EXPECT_TRUE(assertions.reports.empty());
    EXPECT_EQ(GuiDialog::keepCount(8), -1);
    EXPECT_EQ(GuiDialog::keepCount(-1), -1);
    EXPECT_EQ(assertions.reports.size(), 2u);
}

class GuiDialogTrimTest : public GuiDialogTest {
  protected:
    GuiDialogTrimTest() : GuiDialogTest(configuration(true, 1, 0)) {}  // "no": keep none
};

TEST_F(GuiDialogTrimTest, TheTimerTrimsTheTrainingArenaOnceTheCounterPassedItsLimit) {
    GuiDialog dialog(loop, settings, parts());
    dialog.create();
    files.put(std::string(kTrainingFolder) + "/A", "a");
    files.put(std::string(kTrainingFolder) + "/B", "b");
    for (std::uint32_t tick = 0; tick <= GuiDialog::kTrimTicks; ++tick) {
        loop.sendMessage(dialog.handle(), WM_TIMER, GuiDialog::kTimerId, 0);
    }
    EXPECT_EQ(trainingFiles().size(), 2u) << "not before the counter passed its limit";
    loop.sendMessage(dialog.handle(), WM_TIMER, GuiDialog::kTimerId, 0);
    EXPECT_TRUE(trainingFiles().empty());
    files.put(std::string(kTrainingFolder) + "/C", "c");
    loop.sendMessage(dialog.handle(), WM_TIMER, GuiDialog::kTimerId, 0);
    EXPECT_EQ(trainingFiles().size(), 1u) << "the counter starts again";
    EXPECT_TRUE(reporter.empty());
}

TEST_F(GuiDialogTest, KeepingAllMessagesNeverTrims) {
    GuiDialog dialog(loop, settings, parts());
    dialog.create();
    files.put(std::string(kTrainingFolder) + "/A", "a");
    for (std::uint32_t tick = 0; tick <= 2 * GuiDialog::kTrimTicks + 4; ++tick) {
        loop.sendMessage(dialog.handle(), WM_TIMER, GuiDialog::kTimerId, 0);
    }
    EXPECT_EQ(trainingFiles().size(), 1u);
}

TEST_F(GuiDialogTest, ConstructionAppliesTheAutostartSettingAndReportsItsFailure) {
    autostart.fails = true;
    GuiDialog dialog(loop, settings, parts());
    EXPECT_EQ(autostart.calls, std::vector<std::string>{"create"});
    ASSERT_EQ(reporter.errors.size(), 1u);
    EXPECT_EQ(reporter.errors[0], std::string(GuiDialog::kAutostartFailed) + "no room");
    EXPECT_EQ(dialog.aboutTitle(), "Thank you for using Yarrow Spam Filter v3.00.");
}

TEST_F(GuiDialogTest, ADatabaseChangeIsSavedAndMarksTheProgramList) {
    GuiDialog dialog(loop, settings, parts());
    const int saves = files.saves;
    database.add("claws-mail", "Claws Mail");
    EXPECT_EQ(files.saves, saves + 1);
    EXPECT_TRUE(files.files.count(kProgramsPath));
    EXPECT_TRUE(dialog.programListDirty());
}

TEST_F(GuiDialogTest, InitialisationServesMailStartsTheBridgeAndGoesOnWithoutTrayOrHotkeys) {
    settings.minimized = true;
    GuiDialog dialog(loop, settings, parts());
    showHotKey.available = 'C';
    initializeCalls = 0;
    // Shutdown from the tray menu, once the modal run is under way.
    dialog.create();
    loop.postMessage(dialog.handle(), WM_COMMAND, GuiDialog::kCommandShutdown, 0);
    const WindowHandle handle = dialog.handle();

    EXPECT_EQ(dialog.runModal(), 1);

    EXPECT_EQ(initializeCalls, 1);
    EXPECT_EQ(initializedWindow, handle);
    EXPECT_EQ(showHotKey.tried, (std::vector<std::uint32_t>{'A', 'B', 'C'}));
    EXPECT_EQ(dialog.showWindowHotKeyText(), "CONTROL + SHIFT + ALT + C");
    EXPECT_FALSE(showHotKey.registered) << "unregistered at shutdown";
    EXPECT_FALSE(dialog.visible());
    EXPECT_EQ(statusArea.adds, 1);
    ASSERT_EQ(reporter.messages.size(), 1u);
    EXPECT_EQ(reporter.messages[0].rfind(std::string(GuiDialog::kNoTrayPrefix) +
                                             "CONTROL + SHIFT + ALT + C\n\n" + HeadlessStatusArea::kAddFailed,
                                         0),
              0u)
        << reporter.messages[0];
    // After the clean-up the database no longer reaches the window.
    const int saves = files.saves;
    database.add("mutt", "Mutt");
    EXPECT_EQ(files.saves, saves);
}

TEST_F(GuiDialogTest, AFailedInitialisationLeavesNeitherThePagesNorTheDatabasePointingAtTheWindow) {
    settings.runtimeFolder = runtime.file("no-such-folder");  // the mail socket cannot be served
    {
        GuiDialog dialog(loop, settings, parts());
        EXPECT_ANY_THROW(dialog.runModal());
    }
    EXPECT_FALSE(pages.attached());
    const int saves = files.saves;
    database.add("mutt", "Mutt");
    EXPECT_EQ(files.saves, saves);
}

TEST_F(GuiDialogTest, TheCloseBoxHidesAndASessionEndEndsTheRun) {
    GuiDialog dialog(loop, settings, parts());
    dialog.create();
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
    ASSERT_EQ(statusArea.menu.size(), 7u);
    EXPECT_EQ(statusArea.menu.back().text, "Shutdown");
    EXPECT_EQ(statusArea.menu.back().command, GuiDialog::kCommandShutdown);
    EXPECT_EQ(loop.sendMessage(dialog.handle(), GuiDialog::kTrayCallbackMessage, GuiDialog::kIconId + 1,
                               WM_LBUTTONUP),
              0)
        << "another icon's message is not the tray's";
    EXPECT_EQ(loop.sendMessage(dialog.handle(), dialog.taskbarCreatedMessage(), 0, 0), 1);
    EXPECT_EQ(statusArea.adds, 1);
}

}  // namespace
