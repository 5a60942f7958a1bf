#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/AutostartEntry.h"
#include "app/ImportDialog.h"
#include "app/IncomingMailVerdict.h"
#include "app/MailStorageDialog.h"
#include "app/MenuProtection.h"
#include "app/ProtectionLog.h"
#include "app/StatusAreaWindowImpl.h"
#include "app/WindowRect.h"
#include "classifier/ClassifierImpl.h"
#include "platform/html/PageHost.h"
#include "platform/info/OsInfo.h"
#include "platform/keyboard/HotKey.h"
#include "platform/shell/ShellExecute.h"
#include "platform/statusarea/StatusArea.h"
#include "platform/window/Window.h"
#include "spamfilter/EmailProgramDatabase.h"
#include "spamfilter/InterceptorDll.h"
#include "spamfilter/LearningState.h"
#include "spamfilter/MailStorage.h"
#include "spamfilter/MailboxReader.h"
#include "spamfilter/SpamCutoff.h"
#include "support/config/Config.h"
#include "support/interaction/ExceptionReporter.h"
#include "support/io/ExistsFile.h"
#include "support/io/LoadFile.h"
#include "support/io/SaveFile.h"
#include "support/observer/Observer.h"

/// The long-lived objects the main window works with, all built by start-up (GuiApp) and outliving the
/// window. Referenced, never owned.
struct GuiDialogParts {
    util::interaction::ExceptionReporter& reporter;
    util::config::Config& configuration;
    AutostartEntry& autostart;
    windows::window::StatusArea& statusArea;
    brindle::yarrowspam::InterceptorDll& interceptor;
    brindle::classifier::ClassifierImpl& classifier;
    brindle::yarrowspam::EmailProgramDatabase& database;
    brindle::yarrowspam::MailStorage& storage;
    windows::devices::keyboard::HotKey& showWindowHotKey;
    windows::devices::keyboard::HotKey& trainingArenaHotKey;
    WindowRect& trainingArenaRect;
    WindowRect& emailRect;
    brindle::yarrowspam::SpamCutoff& cutoff;
    /// Plain file objects: training.dat is written unenciphered, the logs are looked for.
    io::filesystem::SaveFile& saver;
    io::filesystem::ExistsFile& exists;
    PageHost& pages;
    /// The message, import and file dialogs opened from the pages.
    PageDialogs& dialogs;
    /// The import window's parts (its question, the plain loader, the folder lister).
    ImportDialogParts import;
    const windows::info::OsInfo& osInfo;
    /// Opens the manual, the training folder and the donation page.
    windows::shell::ShellExecute& shell;
    /// The SETTINGS opt-in "Protect when started from the menu" (yarrow-run in the menu entries).
    MenuProtection& menuProtection;
    /// Reads the mailboxes the Training Arena adds mail from.
    brindle::yarrowspam::MailboxReader& mailboxReader;
};

/// The values start-up hands the main window.
struct GuiDialogSettings {
    std::string programFolder;
    bool minimized = false;
    std::string companyName;
    std::string contactEmail;
    std::string productName;
    std::string version;
    std::string donateLink;
    std::int32_t sortOnColumn = 0;
    bool sortAscending = false;
    bool hotKeyOpenTAEnabled = false;
    std::int32_t hotKeyOpenTANormal = 0;
    std::int32_t hotKeyOpenTAMods = 0;
    std::string applicationDataFolder;
    std::string perUserSuffix;
    std::string trainingDataPath;
    std::string guiAssertionsPath;
    std::string dllAssertionsPath;
    /// Where the mail delivery socket is served (windows::window::RuntimeFolder).
    std::string runtimeFolder;
    /// The port the mail proxy of this run listens on, asked each time a page loads (the proxy starts
    /// with the interceptor, and may take another port than the configured one); nothing: not known.
    std::function<std::optional<std::uint16_t>()> proxyPortInUse;
};

/// The program's main window and the owner of the user-facing state while the program runs: the
/// settings it keeps in the user configuration, the spam count, the tray icon and hotkeys, the
/// interceptor's periodic refresh, the Training Arena trim, and every intercepted message, which
/// arrives as WM_COPYDATA and is answered with the verdict (2 spam, 1 good, 0 not processed).
///
/// It runs modally (runModal) for the whole life of the program; closing it only hides it, and the
/// tray's "Shutdown", a session end or SIGTERM/SIGINT (WM_QUERYENDSESSION) end it. Its pages are shown
/// by the PageHost it is given. Every handler catches around its body and reports through the
/// reporter, so the window stays usable. User-interface thread only; nothing locks.
class GuiDialog : public windows::window::Window,
                  public util::observer::Observer,
                  public StatusAreaWindowImpl,
                  public PageWindow {
  public:
    static constexpr std::int32_t kIconId = 5;
    static constexpr windows::window::MessageId kTrayCallbackMessage = 0x8001;
    static constexpr windows::window::TimerId kTimerId = 1;
    static constexpr unsigned kTimerIntervalMs = 1500;
    /// The Training Arena is trimmed when the tick counter was above this (about every 25 minutes).
    static constexpr std::uint32_t kTrimTicks = 1000;
    static constexpr std::int32_t kShowWindowHotKeyId = 0;
    static constexpr std::int32_t kTrainingArenaHotKeyId = 1;
    static constexpr std::uint32_t kShowWindowModifiers = 7;  // Alt + Control + Shift

    /// Tray menu commands (WM_COMMAND's wParam).
    static constexpr std::uint32_t kCommandShutdown = 100;
    static constexpr std::uint32_t kCommandManual = 101;
    static constexpr std::uint32_t kCommandTrainingArena = 102;
    static constexpr std::uint32_t kCommandTrainingFolder = 103;
    static constexpr std::uint32_t kCommandILikeIt = 105;

    static constexpr const char* kTimerFailed = "Could not set the timer.\n\n";
    static constexpr const char* kTrainingArenaHotKeyFailed =
        "Could not register the training arena hotkey. Reason:\n";
    static constexpr const char* kSetupHotKeysFailed =
        "Could not register the hotkey you specified.\nYou may have to try another key combination.\n\n";
    static constexpr const char* kShowWindowHotKeyPrefix = "CONTROL + SHIFT + ALT + ";
    static constexpr const char* kNoTrayPrefix =
        "You will not be able to launch the application from the system tray. Instead use the following "
        "hotkeys to bring up the application: ";
    static constexpr const char* kExportFilter = "Training Files (*.dat)|*.dat|All Files (*.*)|*.*||";
    /// Linux programs have no extension: every file is offered, and the desktop entry names it.
    static constexpr const char* kProgramFilter = "Programs (*)|*|All Files (*.*)|*.*||";
    static constexpr const char* kManual = "manual.html";
    static constexpr const char* kTipsAndTricksCaption = "Tips and tricks";
    static constexpr const char* kTipsAndTricks =
        "<h2>General</h2><ol>"
        "<li>You can resize this dialog, the 'Training Arena' dialog and the e-mail dialogs.</li>"
        "<li>You can add any e-mail client that use the POP3 protocol, do this under 'SETTINGS'.</li>"
        "<li>A menu will popup if you right-click on the icon in the system tray. It will give you faster "
        "access to the 'Training Arena'.</li></ol>"
        "<h2>Training</h2><ol>"
        "<li>It's necessary to train the filter on both good and spam e-mails.</li>"
        "<li>If you have a bunch of e-mails in your e-mail client, you can train the filter on them. See "
        "'Training Folder' under 'TRAINING'.</li>"
        "<li>If the filter classifies a good message as spam, make sure you mark that e-mail as good in the "
        "'Training Arena'.</li>"
        "<li>In the 'Training Arena' you can right click on e-mails which will popup a menu.</li>"
        "<li>Double-clicking on an e-mail in the 'Training Arena' will open it.</li></ol>";
    static constexpr const char* kMenuProtectionFailed =
        "The menu entries of your e-mail programs could not be changed.\n\n";
    static constexpr const char* kAutostartFailed =
        "Unable to change this setting, remember that this user must have access rights to the registry to "
        "perform this action.\n\n";

    GuiDialog(windows::window::MessageLoop& loop, const GuiDialogSettings& settings,
              const GuiDialogParts& parts);
    ~GuiDialog() override;

    /// The kept-messages choice (0..7: all, no, 50, 100, 500, 1000, 5000, 10000) as a keep count;
    /// -1 keeps all. Any other index fails an assertion and keeps all.
    static std::int32_t keepCount(std::int32_t keepXEmailsIndex);
    /// The tray menu, in its order; command 0 is a separator.
    static std::vector<windows::window::StatusAreaMenuItem> trayMenu();

    windows::window::LRESULT WindowProc(windows::window::MessageId message, windows::window::WPARAM wParam,
                                        windows::window::LPARAM lParam) override;

    /// Observer: the e-mail program database changed (a program was added or removed).
    void update(util::observer::Observable& notifier) override;

    // Tray (StatusAreaWindowImpl).
    void statusAreaTaskbarCreated() override;
    void statusAreaLeftClick() override;
    void statusAreaRightClick() override;

    // Pages (PageWindow).
    void DoDataExchange(PageExchange& exchange) override;
    bool onPageEvent(std::string_view elementId, PageEvent event) override;
    void OnDocumentComplete() override;
    /// `yarrow open`, or the window's address opened again: ShowWindow(1).
    void onShowRequest() override;

    /// Stores visible = (command != 0) and shows or hides the pages.
    virtual void ShowWindow(int command);

    bool visible() const { return _visible; }
    std::int32_t spamCount() const { return _verdict.spamCount(); }
    bool filterEnabled() const { return _filterEnabled; }
    const std::string& welcomeStatistics() const { return _welcomeStatistics; }
    const std::string& aboutTitle() const { return _aboutTitle; }
    const std::string& showWindowHotKeyText() const { return _showWindowHotKeyText; }
    bool programListDirty() const { return _programListDirty; }

  private:
    using LRESULT = windows::window::LRESULT;

    void OnInitDialog();
    void OnTimer();
    void OnHotKey(windows::window::LPARAM lParam);
    LRESULT OnQueryEndSession(windows::window::WPARAM wParam, windows::window::LPARAM lParam);
    /// One intercepted message: the window message's checks, then the verdict (_verdict).
    LRESULT OnCopyData(windows::window::WPARAM wParam, windows::window::LPARAM lParam);
    void OnCommand(std::uint32_t command);

    void OnSettingsStartAutomaticallyCheckbox();
    void OnSettingsFilterEnabledCheckbox();
    void OnSettingsProtectFromMenuCheckbox();
    void OnSettingsKeepXEmailsChange();
    void OnSettingsImportTraining();
    void OnSettingsExportTrainingButton();
    void OnSettingsAddFileButton();
    void OnSettingsRemoveFileButton();
    void OnSettingsViewInfoButton();
    void OnSettingsLogButton();
    void OnOpenTipsAndTricks();
    void OnSetupHotKeys();
    void _refreshSettingsList();
    void _openManual();
    /// Opens the Training Arena unless it is open: the tray menu, the hotkey (no page was clicked:
    /// `fromPage` false) and the TRAINING page's button. Afterwards stores what it changed and saves the
    /// training when it changed.
    void _openTrainingArena(bool fromPage = false);
    void OnTrainingOpenTrainingArena();
    void _openTrainingFolder();
    void _openDonateLink();
    /// The program folder, ending in '/'.
    std::string _programFolderWithSlash() const;

    void _startAutomatically(bool on);
    void _updateStatistics();
    /// How far the filter has learnt, for the TRAINING page.
    brindle::yarrowspam::LearningState _learningState() const;
    void _updateEmailList();
    void _updateLogInfo();
    void _registerShowWindowHotKey();
    /// Registers the Training Arena hotkey of the settings (again), when enabled; a failure is reported
    /// when `reportFailure`.
    void _registerTrainingArenaHotKey(bool reportFailure = true);
    void _addInStatusArea();
    void _bringToFront();
    /// Compacts the classifier and writes its training to training.dat.
    void _save();
    void _cleanUpBeforeDialogClose();
    /// Sets the user configuration's key and saves the file.
    void _store(std::string_view key, std::int32_t value);
    void _storeBool(std::string_view key, bool value);

    windows::window::MessageLoop& _loop;
    GuiDialogParts _parts;
    GuiDialogSettings _settings;
    // The settings the window keeps are read from the configuration in the constructor's initialiser
    // list, in the order of these declarations: StartAutomatically, KeepXEmails, the spam count (by the
    // verdict), FilterEnabled.
    bool _startAutomaticallyChecked = false;
    bool _protectFromMenuChecked = false;  // read from the desktop's files, not the configuration
    std::int32_t _keepXEmails = 0;
    /// Judges every intercepted message and keeps the spam count.
    IncomingMailVerdict _verdict;
    bool _filterEnabled = true;
    std::int32_t _selectedProgramIndex = -1;
    std::string _aboutTitle;
    std::string _welcomeStatistics;
    std::string _goodStatistics;
    std::string _spamStatistics;
    std::string _efficiency;
    std::string _selectedProgramValue;
    bool _programListDirty = true;
    bool _visible = true;
    /// The Training Arena window while it is open.
    MailStorageDialog* _trainingArena = nullptr;
    std::string _showWindowHotKeyText;
    /// The SETTINGS page's proxy port.
    std::string _proxyPort;
    std::uint32_t _timerTicks = 0;
    bool _cleanedUp = false;
    /// The page host holds this window from the initialisation until the clean-up or the window's end.
    bool _pagesAttached = false;
    /// Tells standard error when the protected programs change (the list's flags, without a page).
    ProtectionLog _protectionLog;
};
