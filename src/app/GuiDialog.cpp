/*
 * Runs the main window. It answers window messages, judges each mail payload that arrives as
 * WM_COPYDATA, keeps the pages in step with its fields, and drives the tray icon, the hotkeys and
 * a timer that trims stored mail and refreshes the interceptor. Every long-lived object comes in
 * through _parts by reference, and _settings holds start-up values that the hotkey setup later
 * changes. Page data moves through DoDataExchange: updateData(true) reads the page into fields,
 * and updateData(false) writes fields to the page. OnInitDialog attaches pages, timer, hotkeys and
 * tray, and _cleanUpBeforeDialogClose undoes them once and ends the run.
 */
#include "app/GuiDialog.h"

#include <algorithm>
#include <iostream>

#include "app/ErrorLog.h"
#include "app/HotkeyDialog.h"
#include "app/LearningStateView.h"
#include "app/MessageDialog.h"
#include "app/PageEventMap.h"
#include "platform/file/FileVersionImpl.h"
#include "platform/window/CopyDataStruct.h"
#include "spamfilter/LearningState.h"
#include "spamfilter/UserFolders.h"
#include "support/config/SettingsKeys.h"
#include "support/debug/Assertion.h"
#include "support/exceptions/Exceptions.h"
#include "support/exceptions/SystemErrorText.h"
#include "support/interaction/Guarded.h"
#include "support/util/FixedStream.h"
#include "support/util/StringHelper.h"

using namespace windows::window;
using util::interaction::guarded;
namespace keys = util::config::keys::user;

namespace {

// The element ids of the pages that this window binds or handles.
constexpr std::string_view kWelcomeNumberOfClassifiedSpam = "WelcomeNumberOfClassifiedSpam";
constexpr std::string_view kStatisticsNumberOfGood = "STATISTICS_NUMBER_OF_GOOD";
constexpr std::string_view kStatisticsNumberOfSpam = "STATISTICS_NUMBER_OF_SPAM";
constexpr std::string_view kStatisticsEfficiency = "STATISTICS_EFFICIENCY";
constexpr std::string_view kAboutTitle = "ABOUT_TITLE";
constexpr std::string_view kProxyPort = "SettingsProxyPort";
/// What the SETTINGS page names while the proxy's own port is not known.
constexpr const char* kDefaultProxyPort = "11110";
constexpr std::string_view kStartAutomaticallyCheckbox = "SETTINGS_START_AUTOMATICALLY_CHECKBOX";
constexpr std::string_view kProtectFromMenuCheckbox = "SETTINGS_PROTECT_FROM_MENU_CHECKBOX";
constexpr std::string_view kFilterEnabledCheckbox = "SETTINGS_FILTER_ENABLED_CHECKBOX";
constexpr std::string_view kMailList = "ADVANCED_MAIL_LIST";
constexpr std::string_view kKeepXEmails = "SETTINGS_KEEP_X_EMAILS";
constexpr std::string_view kRemoveFileButton = "ADVANCED_REMOVE_FILE_BUTTON";
constexpr std::string_view kViewInfoButton = "SettingsViewInfoButton";
constexpr std::string_view kLogButton = "SettingsLogButton";
constexpr std::string_view kImportTraining = "SETTINGS_IMPORT_TRAINING";
constexpr std::string_view kExportTraining = "SettingsExportTraining";
constexpr std::string_view kAddFileButton = "ADVANCED_ADD_FILE_BUTTON";
constexpr std::string_view kManualOpen = "MANUAL_OPEN";
constexpr std::string_view kOpenTrainingFolder = "TRAINING_OPEN_TRAINING_FOLDER_BUTTON";
constexpr std::string_view kOpenTrainingArena = "TRAINING_OPEN_TRAINING_ARENA_BUTTON";
constexpr std::string_view kOpenTipsAndTricks = "OPEN_TIPS_AND_TRICKS";
constexpr std::string_view kSetupHotKeys = "SETUP_HOT_KEYS";
constexpr std::string_view kTrainingLearningState = "TRAINING_LEARNING_STATE";

// The message handler's fixed positions, which the reports name.
constexpr const char* kSource = "GuiDialog";
constexpr const char* kWindowProc = "GuiDialog::WindowProc";
constexpr int kWindowProcLine = 409;

}  // namespace

// The callback handed to _verdict refreshes the welcome text and pushes every field to the page,
// so each time the verdict invokes it the shown spam count follows.
GuiDialog::GuiDialog(MessageLoop& loop, const GuiDialogSettings& settings, const GuiDialogParts& parts)
    : Window(loop),
      StatusAreaWindowImpl(loop, kIconId, kTrayCallbackMessage),
      _loop(loop),
      _parts(parts),
      _settings(settings),
      _startAutomaticallyChecked(parts.configuration.getBool(keys::kStartAutomatically)),
      _keepXEmails(parts.configuration.getInt(keys::kKeepXEmails)),
      _verdict(parts.storage, parts.cutoff, parts.configuration,
               [this] {
                   _updateStatistics();
                   _parts.pages.updateData(false);
               }),
      _filterEnabled(parts.configuration.getBool(keys::kFilterEnabled)),
      _protectionLog(std::cerr) {
    // Visibility starts from the minimized flag, and ShowWindow keeps it in step from then on.
    _visible = !_settings.minimized;
    _parts.database.addObserver(*this);
    _aboutTitle = "Thank you for using " + _settings.productName + " v" + _settings.version + ".";
    _proxyPort = kDefaultProxyPort;
    // The autostart entry is made to match the stored choice at once, created or removed; a
    // failure is reported, not thrown, so construction goes on.
    _startAutomatically(_startAutomaticallyChecked);
    // The menu-protection box starts from the protection's actual state, not from the
    // configuration.
    _protectFromMenuChecked = _parts.menuProtection.isOn();
    // The welcome text must exist before the first page exchange reads it.
    _updateStatistics();
}

GuiDialog::~GuiDialog() {
    // An initialisation that failed never reached the clean-up; nothing may keep pointing here.
    _parts.database.removeObserver(*this);
    // The clean-up detaches the pages and clears the flag, so they are detached here only when the
    // clean-up never ran after OnInitDialog.
    if (_pagesAttached) {
        _parts.pages.detach();
    }
    destroy();
}

// Turns the SETTINGS select's index into a message count: index 0 gives -1, 1 gives 0, 3 gives 100
// and 7 gives 10000. An index outside 0 to 7, such as 8, raises the assertion and yields -1 when
// execution continues.
std::int32_t GuiDialog::keepCount(std::int32_t keepXEmailsIndex) {
    constexpr std::int32_t kCounts[] = {-1, 0, 50, 100, 500, 1000, 5000, 10000};
    if (keepXEmailsIndex < 0 || keepXEmailsIndex >= static_cast<std::int32_t>(std::size(kCounts))) {
        DEBUG_ASSERT_DESCRIBED(false, "The kept-messages index is not one of 0 to 7.");
        return -1;
    }
    return kCounts[keepXEmailsIndex];
}

// Each nonzero command id in this menu is one that OnCommand handles.
std::vector<StatusAreaMenuItem> GuiDialog::trayMenu() {
    return {{kCommandTrainingArena, "Training Arena..."},
            {kCommandTrainingFolder, "Training Folder..."},
            {0, ""},
            {kCommandILikeIt, "I like it"},
            {kCommandManual, "Manual"},
            {0, ""},
            {kCommandShutdown, "Shutdown"}};
}

LRESULT GuiDialog::WindowProc(MessageId message, WPARAM wParam, LPARAM lParam) {
    // Messages that the base dispatch handles are answered with 1 and never reach the switch.
    if (dispatch(message, wParam, lParam)) {
        return 1;
    }
    switch (message) {
        case WM_COPYDATA:
            return OnCopyData(wParam, lParam);
        case WM_INITDIALOG:
            OnInitDialog();
            return 1;
        case WM_TIMER:
            // Only this window's own timer id drives OnTimer; any other timer is answered with 0
            // and ignored.
            if (wParam == kTimerId) {
                OnTimer();
            }
            return 0;
        case WM_HOTKEY:
            // For WM_HOTKEY the high word of lParam carries the virtual key, which OnHotKey
            // compares.
            OnHotKey(lParam);
            return 0;
        case WM_QUERYENDSESSION:
            return OnQueryEndSession(wParam, lParam);
        case WM_COMMAND:
            // The command id sits in the low word of wParam; the high word is dropped.
            OnCommand(static_cast<std::uint32_t>(loWord(wParam)));
            return 0;
        case WM_CLOSE:
            // The close box hides the window; only Shutdown or the session's end ends the program.
            ShowWindow(0);
            return 0;
        default:
            return DefWindowProc(message, wParam, lParam);
    }
}

// The answer is the verdict for the payload. When the guarded body throws, or returns without
// setting answered, default processing answers instead, so only a judged message or a filter-off
// message gets this window's own answer.
LRESULT GuiDialog::OnCopyData(WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    bool answered = false;
    guarded(_parts.reporter, kWindowProc, kSource, kWindowProcLine, [&] {
        const auto* record = reinterpret_cast<const CopyDataStruct*>(lParam);
        if (record == nullptr) {
            // Cannot come from the transport; default processing answers it.
            debug::raiseAssertion("lParam", nullptr, kSource, 374);
            return;
        }
        // With the filter off, every message is answered good without its bytes being read. For
        // example, a record with dwData 3 is still answered good, because this check comes before
        // the dwData check.
        if (!_filterEnabled) {
            result = IncomingMailVerdict::kGood;
            answered = true;
            return;
        }
        if (record->lpData == nullptr) {
            // A null buffer raises the assertion; if execution goes on, the payload below is
            // empty.
            debug::raiseAssertion("buffer", nullptr, kSource, 381);
        }
        if (record->dwData != 0) {
            // A nonzero dwData is not a mail record, so it is left to default processing.
            debug::raiseAssertion("false", nullptr, kSource, 405);
            return;
        }
        // A record without bytes is an empty message.
        const std::string_view payload =
            record->lpData != nullptr
                ? std::string_view(static_cast<const char*>(record->lpData), record->cbData)
                : std::string_view();
        result = _verdict.judge(payload);
        answered = true;
    });
    return answered ? result : DefWindowProc(WM_COPYDATA, wParam, lParam);
}

// The pages are attached first because the caption, the hiding and the final page update all act
// on them; the flag tells the destructor to detach them.
void GuiDialog::OnInitDialog() {
    _parts.pages.attach(*this, handle());
    _pagesAttached = true;
    _parts.pages.setCaption(_settings.productName);
    if (_settings.minimized) {
        ShowWindow(0);
    }
    serveCopyData(_settings.runtimeFolder);
    _parts.interceptor.initialize(handle(), _settings.dllAssertionsPath);
    // A timer that cannot be set throws with the system's error text, and the rest of this setup
    // is then not done.
    if (!_loop.setTimer(handle(), kTimerId, kTimerIntervalMs)) {
        throw exceptions::GuiException(std::string(kTimerFailed) + exceptions::lastSystemErrorText());
    }
    // The show-window hotkey is registered before the tray icon is added, because the no-tray
    // message names its letter.
    _registerShowWindowHotKey();
    _registerTrainingArenaHotKey();
    _parts.statusArea.attach(handle());
    _addInStatusArea();
    if (!_settings.minimized) {
        ShowWindow(1);
    }
    // Last, all fields are written to the page, now that the window is set up.
    _parts.pages.updateData(false);
}

// Tries the letters A to Z in turn with the fixed modifiers and keeps the first free one. For
// example, with A and B taken it registers C, and the text becomes the prefix plus C. When all 26
// letters are taken, no hotkey is registered and the text stays as it was.
void GuiDialog::_registerShowWindowHotKey() {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        try {
            _parts.showWindowHotKey.registerHotKey(handle(), kShowWindowHotKeyId, kShowWindowModifiers,
                                                   static_cast<std::uint32_t>(letter));
            _showWindowHotKeyText = std::string(kShowWindowHotKeyPrefix) + letter;
            return;
        } catch (const exceptions::HotKeyException&) {
            // Taken: try the next letter.
        }
    }
}

// The old registration is dropped first, so a new one replaces it and a disabled hotkey leaves
// none. Key and modifiers come from _settings; a failure is reported only when reportFailure is
// set and is otherwise swallowed.
void GuiDialog::_registerTrainingArenaHotKey(bool reportFailure) {
    _parts.trainingArenaHotKey.unregisterHotKey();
    if (!_settings.hotKeyOpenTAEnabled) {
        return;
    }
    try {
        _parts.trainingArenaHotKey.registerHotKey(handle(), kTrainingArenaHotKeyId,
                                                  static_cast<std::uint32_t>(_settings.hotKeyOpenTAMods),
                                                  static_cast<std::uint32_t>(_settings.hotKeyOpenTANormal));
    } catch (const exceptions::HotKeyException& e) {
        if (reportFailure) {
            _parts.reporter.reportError(std::string(kTrainingArenaHotKeyFailed) + e.what());
        }
    }
}

void GuiDialog::_addInStatusArea() {
    // An icon that is already present is not added again, so repeated calls add at most one.
    if (_parts.statusArea.exists()) {
        return;
    }
    try {
        _parts.statusArea.add();
    } catch (const exceptions::StatusAreaException& e) {
        // Without a tray icon the user is told the show-window hotkey text, since the window can
        // then still be reached by that hotkey.
        _parts.reporter.reportMessage(std::string(kNoTrayPrefix) + _showWindowHotKeyText + "\n\n" + e.what());
    }
}

void GuiDialog::OnTimer() {
    // Trimming runs only when a limit is set (index 1 to 7), no training arena is open and the
    // tick count has passed kTrimTicks. Ticks count only while the first two conditions hold.
    // Starting from a count of 0, the trim comes on the (kTrimTicks + 2)-th such tick.
    if (_keepXEmails > 0 && _trainingArena == nullptr && _timerTicks++ > kTrimTicks) {
        _timerTicks = 0;
        guarded(_parts.reporter, "GuiDialog::OnTimer",
                [&] { _parts.storage.trim(static_cast<std::uint32_t>(keepCount(_keepXEmails))); });
    }
    // A failed trim must not stop the protection of new e-mail programs.
    guarded(_parts.reporter, "GuiDialog::OnTimer", [&] {
        // A change in the interceptor's programs marks the list dirty and rebuilds it at once.
        if (_parts.interceptor.refresh()) {
            _programListDirty = true;
            _updateEmailList();
        }
    });
}

void GuiDialog::OnHotKey(LPARAM lParam) {
    guarded(_parts.reporter, "GuiDialog::OnHotKey", [&] {
        // Only the key is compared, not the modifiers. The training-arena key opens the arena, and
        // any other hotkey, such as the show-window letter, shows and raises the window.
        if (hiWord(static_cast<std::uint64_t>(lParam)) ==
            static_cast<std::uint32_t>(_settings.hotKeyOpenTANormal)) {
            _openTrainingArena();
            return;
        }
        ShowWindow(1);
        _bringToFront();
    });
}

LRESULT GuiDialog::OnQueryEndSession(WPARAM wParam, LPARAM lParam) {
    // Default processing decides first; when it refuses, nothing is cleaned up and the session end
    // is refused.
    if (DefWindowProc(WM_QUERYENDSESSION, wParam, lParam) == 0) {
        return 0;
    }
    // Otherwise the clean-up runs before the answer 1 agrees to end the session.
    _cleanUpBeforeDialogClose();
    return 1;
}

void GuiDialog::OnCommand(std::uint32_t command) {
    // Every command runs guarded, so a failing one is reported and the window goes on; unknown ids
    // are ignored.
    guarded(_parts.reporter, "GuiDialog::OnCommand", [&] {
        switch (command) {
            case kCommandShutdown:
                _cleanUpBeforeDialogClose();
                break;
            case kCommandManual:
                _openManual();
                break;
            case kCommandTrainingFolder:
                _openTrainingFolder();
                break;
            case kCommandILikeIt:
                _openDonateLink();
                break;
            case kCommandTrainingArena:
                _openTrainingArena();
                break;
            default:
                break;
        }
    });
}

void GuiDialog::statusAreaTaskbarCreated() {
    // Re-adds the tray icon when the taskbar is recreated; _addInStatusArea skips the add when the
    // icon still exists.
    guarded(_parts.reporter, "GuiDialog::statusAreaTaskbarCreated", [&] { _addInStatusArea(); });
}

void GuiDialog::statusAreaLeftClick() {
    guarded(_parts.reporter, "GuiDialog::statusAreaLeftClick", [&] {
        ShowWindow(1);
        _bringToFront();
    });
}

void GuiDialog::statusAreaRightClick() {
    // The menu is built anew for each right click.
    guarded(_parts.reporter, "GuiDialog::statusAreaRightClick",
            [&] { _parts.statusArea.popupMenu(trayMenu()); });
}

// This is not the system call. It records visibility and shows or hides the page host, and any
// nonzero command counts as shown.
void GuiDialog::ShowWindow(int command) {
    _visible = command != 0;
    _parts.pages.show(_visible);
}

void GuiDialog::onShowRequest() {
    guarded(_parts.reporter, "GuiDialog::onShowRequest", [&] { ShowWindow(1); });
}

void GuiDialog::_bringToFront() {
    _parts.pages.show(true);
}

void GuiDialog::update(util::observer::Observable& notifier) {
    guarded(_parts.reporter, "GuiDialog::update", [&] {
        // Only database notifications count here: the list is marked dirty for the next rebuild
        // and the database is saved at once.
        if (&notifier == static_cast<util::observer::Observable*>(&_parts.database)) {
            _programListDirty = true;
            _parts.database.save();
        }
    });
}

void GuiDialog::DoDataExchange(PageExchange& exchange) {
    // Display-only values go only to the page; the check boxes and selects below are exchanged in
    // both directions.
    if (!exchange.fromPage()) {
        exchange.innerHtml(kWelcomeNumberOfClassifiedSpam, _welcomeStatistics);
        exchange.innerText(kStatisticsNumberOfGood, _goodStatistics);
        exchange.innerText(kStatisticsNumberOfSpam, _spamStatistics);
        exchange.innerHtml(kStatisticsEfficiency, _efficiency);
        exchange.innerText(kAboutTitle, _aboutTitle);
        exchange.innerText(kProxyPort, _proxyPort);
        std::string learningState = LearningStateView::html(_learningState());
        exchange.innerHtml(kTrainingLearningState, learningState);
    }
    exchange.checkBox(kStartAutomaticallyCheckbox, _startAutomaticallyChecked);
    exchange.checkBox(kFilterEnabledCheckbox, _filterEnabled);
    exchange.checkBox(kProtectFromMenuCheckbox, _protectFromMenuChecked);
    // The mail list gives both the selected index, which is -1 for no selection as the handlers
    // test, and the selected program's key.
    exchange.selectIndex(kMailList, _selectedProgramIndex);
    exchange.selectValue(kMailList, _selectedProgramValue);
    exchange.selectIndex(kKeepXEmails, _keepXEmails);
    // After each exchange the list is rebuilt, but only when it is dirty.
    _updateEmailList();
}

bool GuiDialog::onPageEvent(std::string_view elementId, PageEvent event) {
    using Handler = PageEventHandler<GuiDialog>;
    // The handlers of the pages' elements; the others come with the pages and dialogs they open.
    static constexpr Handler kEventMap[] = {
        {kStartAutomaticallyCheckbox, PageEvent::kClick, &GuiDialog::OnSettingsStartAutomaticallyCheckbox,
         "GuiDialog::OnSettingsStartAutomaticallyCheckbox"},
        {kFilterEnabledCheckbox, PageEvent::kClick, &GuiDialog::OnSettingsFilterEnabledCheckbox,
         "GuiDialog::OnSettingsFilterEnabledCheckbox"},
        {kProtectFromMenuCheckbox, PageEvent::kClick, &GuiDialog::OnSettingsProtectFromMenuCheckbox,
         "GuiDialog::OnSettingsProtectFromMenuCheckbox"},
        {kImportTraining, PageEvent::kClick, &GuiDialog::OnSettingsImportTraining,
         "GuiDialog::OnSettingsImportTraining"},
        {kKeepXEmails, PageEvent::kChange, &GuiDialog::OnSettingsKeepXEmailsChange,
         "GuiDialog::OnSettingsKeepXEmailsChange"},
        {kAddFileButton, PageEvent::kClick, &GuiDialog::OnSettingsAddFileButton,
         "GuiDialog::OnSettingsAddFileButton"},
        {kRemoveFileButton, PageEvent::kClick, &GuiDialog::OnSettingsRemoveFileButton,
         "GuiDialog::OnSettingsRemoveFileButton"},
        {kViewInfoButton, PageEvent::kClick, &GuiDialog::OnSettingsViewInfoButton,
         "GuiDialog::OnSettingsViewInfoButton"},
        {kExportTraining, PageEvent::kClick, &GuiDialog::OnSettingsExportTrainingButton,
         "GuiDialog::OnSettingsExportTrainingButton"},
        {kLogButton, PageEvent::kClick, &GuiDialog::OnSettingsLogButton, "GuiDialog::OnSettingsLogButton"},
        {kMailList, PageEvent::kChange, &GuiDialog::_refreshSettingsList, "GuiDialog::_refreshSettingsList"},
        {kManualOpen, PageEvent::kClick, &GuiDialog::_openManual, "GuiDialog::_openManual"},
        {kOpenTrainingArena, PageEvent::kClick, &GuiDialog::OnTrainingOpenTrainingArena,
         "GuiDialog::_openTrainingArena"},
        {kOpenTrainingFolder, PageEvent::kClick, &GuiDialog::_openTrainingFolder,
         "GuiDialog::_openTrainingFolder"},
        {kOpenTipsAndTricks, PageEvent::kClick, &GuiDialog::OnOpenTipsAndTricks,
         "GuiDialog::OnOpenTipsAndTricks"},
        {kSetupHotKeys, PageEvent::kClick, &GuiDialog::OnSetupHotKeys, "GuiDialog::OnSetupHotKeys"},
    };
    // The table, the element id and the event go to dispatchPageEvent together with the reporter,
    // and its result is this method's answer.
    return dispatchPageEvent(*this, _parts.reporter, kEventMap, elementId, event);
}

void GuiDialog::OnDocumentComplete() {
    guarded(_parts.reporter, "GuiDialog::OnDocumentComplete", [&] {
        // A newly loaded page starts without the list's options, so the list is marked dirty and
        // refilled.
        _programListDirty = true;
        _updateEmailList();
        _updateLogInfo();
        // The port comes from the callback when one is set and yields a value; otherwise the
        // default text is shown.
        const auto port = _settings.proxyPortInUse ? _settings.proxyPortInUse() : std::nullopt;
        _proxyPort = port ? std::to_string(*port) : kDefaultProxyPort;
        // A page reached by a link starts from its markup: it gets the window's values.
        _parts.pages.updateData(false);
    });
}

void GuiDialog::OnSettingsStartAutomaticallyCheckbox() {
    // The page is read first so the field holds the box's new state. The choice is stored even
    // when applying it failed and was reported.
    _parts.pages.updateData(true);
    _startAutomatically(_startAutomaticallyChecked);
    _storeBool(keys::kStartAutomatically, _startAutomaticallyChecked);
}

void GuiDialog::OnSettingsProtectFromMenuCheckbox() {
    _parts.pages.updateData(true);
    try {
        if (_protectFromMenuChecked) {
            // Protection is turned on for the keys of all listed programs.
            std::vector<std::string> programs;
            for (const auto& program : _parts.database.programs()) {
                programs.push_back(program.getKey());
            }
            _parts.menuProtection.turnOn(programs);
        } else {
            _parts.menuProtection.turnOff();
        }
    } catch (const std::exception& e) {
        // A failure is reported, not thrown, so the box is still reset below.
        _parts.reporter.reportError(std::string(kMenuProtectionFailed) + e.what());
    }
    // The box shows what the menu does now: off when no mail program of the list has a menu entry.
    _protectFromMenuChecked = _parts.menuProtection.isOn();
    _parts.pages.updateData(false);
}

void GuiDialog::OnSettingsFilterEnabledCheckbox() {
    _parts.pages.updateData(true);
    // The choice is only stored here: OnCopyData reads _filterEnabled directly, so the change
    // applies to the next message.
    _storeBool(keys::kFilterEnabled, _filterEnabled);
}

void GuiDialog::OnSettingsKeepXEmailsChange() {
    _parts.pages.updateData(true);
    // An index of -1 is not stored.
    if (_keepXEmails != -1) {
        // The index is stored, not the count; the timer trims later.
        _store(keys::kKeepXEmails, _keepXEmails);
    }
}

void GuiDialog::OnSettingsImportTraining() {
    // The import reads from the vendor folder and from the per-user folder under the application
    // data folder.
    ImportDialog dialog(
        _parts.import,
        _settings.applicationDataFolder + "/" + brindle::yarrowspam::UserFolders::kVendorFolder,
        _settings.applicationDataFolder + _settings.perUserSuffix, false, _parts.classifier);
    dialog.DoModal();
    // After an import, the trained counts are stored and saved and the storage history is cleared.
    if (dialog.imported()) {
        _parts.configuration.setInt(keys::kTrainedOnGood, static_cast<std::int32_t>(dialog.goodCount()));
        _parts.configuration.setInt(keys::kTrainedOnSpam, static_cast<std::int32_t>(dialog.spamCount()));
        _parts.configuration.save("");
        _parts.storage.clearHistory();
    }
}

void GuiDialog::OnSettingsExportTrainingButton() {
    FileDialogOptions options;
    options.defaultExtension = "dat";
    options.defaultName = "training";
    options.filter = kExportFilter;
    options.confirmOverwrite = true;
    // A cancelled dialog yields no path, and nothing is written.
    const std::optional<std::string> path = _parts.dialogs.saveFile(options);
    if (!path) {
        return;
    }
    io::filesystem::Bytes data;
    // The training data is written as it stands, without the compaction that _save does first.
    _parts.classifier.getTrainingData(data);
    _parts.saver.save(*path, data);
    _parts.reporter.reportSuccess("Successfully exported the current training data to '" + *path +
                                  "'. You can later import this file under 'Import previous training'.");
}

void GuiDialog::OnSettingsAddFileButton() {
    FileDialogOptions options;
    options.filter = kProgramFilter;
    options.mustExist = true;
    const std::optional<std::string> path = _parts.dialogs.openFile(options);
    if (!path) {
        return;
    }
    const std::string fileName = util::fileNameOfPath(*path);
    // A program already listed under the same file name is ignored without a message.
    if (_parts.database.contains(fileName)) {
        return;
    }
    // The desktop entry that starts the program names it; a program without one is called by its file
    // name, as the process list shows it.
    std::string name = fileName;
    try {
        windows::file::FileVersionImpl version(*path);
        name = version.getFileDescription();
    } catch (const exceptions::FileVersionException&) {
    }
    // The database is saved and the list rebuilt at once, and then the user is told about
    // restarting the program.
    _parts.database.add(fileName, name);
    _parts.database.save();
    _programListDirty = true;
    _updateEmailList();
    _parts.reporter.reportMessage(
        "If " + name +
        " is currently running, you will have to restart it before the spam filter is "
        "activated.");
}

void GuiDialog::OnSettingsRemoveFileButton() {
    _parts.pages.updateData(true);
    // A selection is needed that is still in the database; otherwise nothing happens.
    if (_selectedProgramIndex == -1 || !_parts.database.contains(_selectedProgramValue)) {
        return;
    }
    // The message is built before the removal, because the name can only be read while the entry
    // exists.
    const std::string text = "If " + _parts.database.get(_selectedProgramValue).getName() +
                             " is currently running, you will have to restart it before the spam filter is "
                             "deactivated.";
    _parts.database.remove(_selectedProgramValue);
    _programListDirty = true;
    _updateEmailList();
    // Reads the page again and sets the Remove and View info buttons for whatever selection
    // remains.
    _refreshSettingsList();
    _parts.reporter.reportMessage(text);
}

void GuiDialog::OnSettingsViewInfoButton() {
    _parts.pages.updateData(true);
    if (_selectedProgramIndex == -1 || !_parts.database.contains(_selectedProgramValue)) {
        return;
    }
    const brindle::yarrowspam::EmailProgram& program = _parts.database.get(_selectedProgramValue);
    std::string text = program.getName() + "\n" + "Filename: " + program.getKey() + "\n" +
                       "Protected: " + (program.isProtected() ? "Yes" : "No") + "\n\n";
    // The error text is appended only when the program has one.
    if (program.hasError()) {
        text += "Error:\n" + program.getError();
    }
    _parts.reporter.reportMessage(text);
}

void GuiDialog::OnSettingsLogButton() {
    ErrorLog log(_parts.import.loader, _parts.exists, _settings.guiAssertionsPath,
                 _settings.dllAssertionsPath);
    const std::string text = log.read();
    // An empty log shows nothing.
    if (text.empty()) {
        return;
    }
    MessageDialog dialog(
        _parts.dialogs, ErrorLog::kCaption,
        ErrorLog::html(text, _parts.osInfo, _settings.contactEmail, _settings.productName, _settings.version),
        false, false, "", false);
    dialog.DoModal();
}

void GuiDialog::OnOpenTipsAndTricks() {
    MessageDialog dialog(_parts.dialogs, kTipsAndTricksCaption, kTipsAndTricks, false, false, "", false);
    dialog.DoModal();
}

// Cancel changes nothing. On OK the old hotkey is dropped and, when enabled, the new one is
// registered. Only when that succeeds are the choice stored and _settings updated, and OnHotKey
// compares keys against _settings.
void GuiDialog::OnSetupHotKeys() {
    HotkeyDialog dialog(_parts.reporter, _parts.dialogs, _settings.hotKeyOpenTAEnabled,
                        static_cast<std::uint32_t>(_settings.hotKeyOpenTAMods), _settings.hotKeyOpenTANormal);
    if (dialog.DoModal() != HotkeyDialog::kIdOk) {
        return;
    }
    _parts.trainingArenaHotKey.unregisterHotKey();
    // Disabling leaves no hotkey registered and stores enabled as false.
    if (dialog.enabled()) {
        try {
            _parts.trainingArenaHotKey.registerHotKey(handle(), kTrainingArenaHotKeyId, dialog.modifiers(),
                                                      static_cast<std::uint32_t>(dialog.key()));
        } catch (const exceptions::HotKeyException& e) {
            _parts.reporter.reportError(std::string(kSetupHotKeysFailed) + e.what());
            // Nothing is stored, so the hotkey the settings still name is taken back (quietly: when it
            // cannot be had, that was reported at start-up).
            _registerTrainingArenaHotKey(false);
            return;
        }
    }
    _storeBool(keys::kHotKeyOpenTAEnabled, dialog.enabled());
    _store(keys::kHotKeyOpenTANormal, dialog.key());
    _store(keys::kHotKeyOpenTAMods, static_cast<std::int32_t>(dialog.modifiers()));
    _settings.hotKeyOpenTAEnabled = dialog.enabled();
    _settings.hotKeyOpenTANormal = dialog.key();
    _settings.hotKeyOpenTAMods = static_cast<std::int32_t>(dialog.modifiers());
}

void GuiDialog::_openManual() {
    // The folder always ends in a slash here, so the manual's file name follows a slash.
    _parts.shell.open("file://" + _programFolderWithSlash() + kManual);
}

void GuiDialog::OnTrainingOpenTrainingArena() {
    _openTrainingArena(true);
}

// _trainingArena marks the one open arena: OnTimer skips trimming while it is set, and the
// clean-up closes it. Forget clears it on every exit from this scope, also when DoModal throws.
void GuiDialog::_openTrainingArena(bool fromPage) {
    if (_trainingArena != nullptr) {
        return;  // at most one
    }
    const MailStorageDialogParts parts{
        _parts.reporter,  _parts.storage, _parts.classifier, _parts.configuration, _parts.trainingArenaRect,
        _parts.emailRect, _parts.cutoff,  _parts.dialogs,    _parts.shell,         _parts.mailboxReader};
    MailStorageDialog dialog(parts, _settings.sortOnColumn, _settings.sortAscending, _settings.programFolder,
                             _parts.configuration.getInt(keys::kTrainedOnGood),
                             _parts.configuration.getInt(keys::kTrainedOnSpam), keepCount(_keepXEmails));
    _trainingArena = &dialog;
    struct Forget {
        MailStorageDialog*& window;
        ~Forget() { window = nullptr; }
    } forget{_trainingArena};
    dialog.DoModal(fromPage);
    // Saving the history and storing the layout run in separate guarded blocks, so a failed
    // history save does not lose the window sizes.
    guarded(_parts.reporter, "GuiDialog::_openTrainingArena", [&] { _parts.storage.saveHistory(); });
    guarded(_parts.reporter, "GuiDialog::_openTrainingArena", [&] {
        util::config::Config& configuration = _parts.configuration;
        const WindowRect& email = _parts.emailRect;
        // The rectangles are read back from the same objects that were handed to the dialog in
        // parts.
        const WindowRect& arena = _parts.trainingArenaRect;
        configuration.setInt(keys::kSpamDialogXPos, email.x);
        configuration.setInt(keys::kSpamDialogYPos, email.y);
        configuration.setInt(keys::kSpamDialogXSize, email.width);
        configuration.setInt(keys::kSpamDialogYSize, email.height);
        configuration.setInt(keys::kTADialogXPos, arena.x);
        configuration.setInt(keys::kTADialogYPos, arena.y);
        configuration.setInt(keys::kTADialogXSize, arena.width);
        configuration.setInt(keys::kTADialogYSize, arena.height);
        configuration.setInt(keys::kSortOnColumn, _settings.sortOnColumn);
        configuration.setBool(keys::kSortAscending, _settings.sortAscending);
        configuration.setInt(keys::kSpamSensitivity, _parts.cutoff.getPosition());
        configuration.setInt(keys::kTrainedOnGood, dialog.trainedOnGood());
        configuration.setInt(keys::kTrainedOnSpam, dialog.trainedOnSpam());
        configuration.save("");
    });
    // The classifier is compacted and saved only when the arena changed the training.
    if (dialog.trainingChanged()) {
        _save();
    }
}

void GuiDialog::_openTrainingFolder() {
    _parts.shell.open(_parts.storage.getFolder());
}

void GuiDialog::_openDonateLink() {
    _parts.shell.open(_settings.donateLink);
}

// Appends a slash unless the folder already ends in one: "/opt/app" becomes "/opt/app/",
// "/opt/app/" stays as it is, and an empty folder becomes "/".
std::string GuiDialog::_programFolderWithSlash() const {
    std::string folder = _settings.programFolder;
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

void GuiDialog::_refreshSettingsList() {
    // Reads the page, then enables Remove and View info only while a program is selected.
    _parts.pages.updateData(true);
    const bool selected = _selectedProgramIndex != -1;
    _parts.pages.setDisabled(kRemoveFileButton, !selected);
    _parts.pages.setDisabled(kViewInfoButton, !selected);
}

void GuiDialog::_startAutomatically(bool on) {
    // Errors are reported, not thrown, so the constructor and the checkbox handler carry on after
    // a failed change.
    try {
        if (on) {
            _parts.autostart.create();
        } else {
            _parts.autostart.remove();
        }
    } catch (const exceptions::Exception& e) {
        _parts.reporter.reportError(std::string(kAutostartFailed) + e.what());
    }
}

void GuiDialog::_updateStatistics() {
    // A spam count of 12 yields the text ending "<b>12 spam</b> e-mails.".
    util::FixedStream<4096> text;
    text << "So far it has relieved you from the burden of <b>" << _verdict.spamCount()
         << " spam</b> e-mails.";
    _welcomeStatistics = text.string();
}

brindle::yarrowspam::LearningState GuiDialog::_learningState() const {
    // Counts that a damaged configuration lacks show as 0: the page still shows the words learnt.
    const auto count = [&](std::string_view key) {
        try {
            // A negative stored count shows as 0; for example, -5 becomes 0.
            return static_cast<std::uint32_t>(std::max(0, _parts.configuration.getInt(key)));
        } catch (const exceptions::Exception&) {
            return std::uint32_t{0};
        }
    };
    return brindle::yarrowspam::LearningState(_parts.classifier, count(keys::kTrainedOnGood),
                                              count(keys::kTrainedOnSpam));
}

void GuiDialog::_updateEmailList() {
    // Nothing is rebuilt while the list is not dirty.
    if (!_programListDirty) {
        return;
    }
    _parts.database.sort();
    // The protection log gets the sorted programs on every rebuild.
    _protectionLog.record(_parts.database.programs());
    std::vector<PageOption> options;
    for (const brindle::yarrowspam::EmailProgram& program : _parts.database.programs()) {
        std::string text = program.getName();
        // Protected wins over an error: a protected program that also has an error shows only
        // "(protected)".
        if (program.isProtected()) {
            text += " (protected)";
        } else if (program.hasError()) {
            text += " (error - click on 'View info')";
        }
        options.push_back({program.getKey(), text});
    }
    // The flag is cleared only when setOptions reports success, so a page without the list keeps
    // it dirty for a later try.
    if (_parts.pages.setOptions(kMailList, options)) {
        _programListDirty = false;
    }
}

void GuiDialog::_updateLogInfo() {
    ErrorLog log(_parts.import.loader, _parts.exists, _settings.guiAssertionsPath,
                 _settings.dllAssertionsPath);
    // The Log button is enabled only when a log exists.
    _parts.pages.setDisabled(kLogButton, !log.exists());
}

void GuiDialog::_save() {
    guarded(_parts.reporter, "GuiDialog::_save", [&] {
        // Compacts the classifier before writing its data to the training data path; a failure is
        // reported under this method's name.
        _parts.classifier.compact();
        io::filesystem::Bytes data;
        _parts.classifier.getTrainingData(data);
        _parts.saver.save(_settings.trainingDataPath, data);
    });
}

void GuiDialog::_store(std::string_view key, std::int32_t value) {
    // Each change is saved at once.
    _parts.configuration.setInt(key, value);
    _parts.configuration.save("");
}

void GuiDialog::_storeBool(std::string_view key, bool value) {
    _parts.configuration.setBool(key, value);
    _parts.configuration.save("");
}

void GuiDialog::_cleanUpBeforeDialogClose() {
    // Both Shutdown and the session's end call this; the flag makes any later call do nothing.
    if (_cleanedUp) {
        return;
    }
    _cleanedUp = true;
    if (_trainingArena != nullptr) {
        _trainingArena->close();  // its run ends and it writes its state back before the program ends
    }
    // Each step on its own: one that fails must not keep the program from ending.
    guarded(_parts.reporter, "GuiDialog::_cleanUpBeforeDialogClose", [&] {
        _parts.trainingArenaHotKey.unregisterHotKey();
        _parts.showWindowHotKey.unregisterHotKey();
    });
    // The tray icon gets its own guarded step, so a failed hotkey release does not leave the icon
    // in place.
    guarded(_parts.reporter, "GuiDialog::_cleanUpBeforeDialogClose", [&] { _parts.statusArea.remove(); });
    // The observer, the timer and the pages are released unguarded; the cleared flag tells the
    // destructor that the pages are already detached.
    _parts.database.removeObserver(*this);
    _loop.killTimer(handle(), kTimerId);
    _parts.pages.detach();
    _pagesAttached = false;
    // Ends the window's modal run with 1.
    endModal(1);
}
