/*
 * Runs the program from start to exit. InitInstance sets up the assertion log and a reporter whose
 * boxes first go to standard error, then calls _run inside guarded, so an exception thrown in
 * start-up or in the main window becomes a report and sets _failed. _run goes through fixed steps:
 * program folder, system check, locale, application configuration, single-instance lock, page
 * server, user folders and configuration, welcome and import, and training. _buildPartsAndRun
 * builds the remaining services and _runMainWindow blocks until the main window ends. Every object
 * is a local of one of these frames, passed down by reference, so all of them live until that run
 * returns.
 */
#include "app/GuiApp.h"

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <locale>
#include <optional>
#include <utility>

#include "app/ClassifierCallbackFactoryImpl.h"
#include "app/DesktopMenuProtection.h"
#include "app/DesktopParts.h"
#include "app/FolderRoutedSaveFile.h"
#include "app/GuiDialog.h"
#include "app/ImportDialog.h"
#include "app/PageMessageBox.h"
#include "app/StartUpDialogs.h"
#include "classifier/ClassifierImpl.h"
#include "platform/file/CreateDirectoryStructureImpl.h"
#include "platform/file/CreateFolderImpl.h"
#include "platform/file/CurrentDirectoryImpl.h"
#include "platform/file/DirectoryEnumeratorImpl.h"
#include "platform/file/ExistsFileImpl.h"
#include "platform/file/FileFinderImpl.h"
#include "platform/file/FindFilesImpl.h"
#include "platform/file/LeftoverSaveFiles.h"
#include "platform/file/LoadFileImpl.h"
#include "platform/file/ModuleNameImpl.h"
#include "platform/file/OpenFileImpl.h"
#include "platform/file/RemoveFileImpl.h"
#include "platform/file/SaveFileImpl.h"
#include "platform/html/BrowserOpenerImpl.h"
#include "platform/html/HtmlHost.h"
#include "platform/info/OsInfoImpl.h"
#include "platform/process/OpenProcessImpl.h"
#include "platform/process/ProcessEnumeratorImpl.h"
#include "platform/process/ProcessNameImpl.h"
#include "platform/registry/CurrentUserRunEntryImpl.h"
#include "platform/shell/ApplicationDataFolder.h"
#include "platform/shell/ProxyPortFile.h"
#include "platform/shell/ShellExecuteImpl.h"
#include "platform/window/MessageLoopImpl.h"
#include "platform/window/NamedMutexImpl.h"
#include "platform/window/RuntimeFolder.h"
#include "platform/window/TerminationSignalHandler.h"
#include "spamfilter/EmailProgramDatabaseImpl.h"
#include "spamfilter/InterceptorDll.h"
#include "spamfilter/MailStorageImpl.h"
#include "spamfilter/MailboxReader.h"
#include "spamfilter/SpamCutoffImpl.h"
#include "spamfilter/UserFolders.h"
#include "support/config/SettingsKeys.h"
#include "support/debug/Assertion.h"
#include "support/debug/SpamAssertionHandler.h"
#include "support/encryption/ConfigurationKey.h"
#include "support/encryption/CryptoLoadFileImpl.h"
#include "support/encryption/CryptoSaveFileImpl.h"
#include "support/encryption/TEAStreamCipherImpl.h"
#include "support/interaction/ExceptionMessageBoxReporterImpl.h"
#include "support/interaction/Guarded.h"
#include "support/interaction/YesNoMessageBoxImpl.h"
#include "support/util/StringHelper.h"

namespace {

namespace application = util::config::keys::application;
namespace user = util::config::keys::user;
using brindle::yarrowspam::UserFolders;

/// The source name the start-up reports carry.
constexpr const char* kSource = "gui";

/// The page server's port from YARROW_PAGE_PORT, 0 (a free one) when unset or not a port.
std::uint16_t pagePort() {
    // std::getenv gives null when the variable is unset; an empty value is treated the same way,
    // and neither case prints a message.
    const char* text = std::getenv(GuiApp::kPagePortVariable);
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    char* end = nullptr;
    // strtol reads decimal, and end must reach the terminator. So "8080" gives 8080, while "80x",
    // "0" and "70000" print the warning and give 0.
    const long port = std::strtol(text, &end, 10);
    if (*end != '\0' || port < 1 || port > 65535) {
        std::cerr << "yarrowspamfilter: " << GuiApp::kPagePortVariable << "=" << text
                  << " is not a port; a free one is used." << std::endl;
        return 0;
    }
    return static_cast<std::uint16_t>(port);
}

}  // namespace

/// The plain file objects that the steps share, from the application configuration to the end.
struct GuiApp::Files {
    io::filesystem::LoadFileImpl loader;
    io::filesystem::SaveFileImpl saver;
    io::filesystem::ExistsFileImpl exists;
    io::filesystem::RemoveFileImpl remover;
    windows::file::CreateFolderImpl createFolder;
    // Initialised after createFolder because it is declared after it, so the reference it takes is
    // to an object that is already constructed.
    windows::file::CreateDirectoryStructureImpl createStructure{createFolder};
};

GuiApp::GuiApp(std::vector<std::string> arguments, util::interaction::MessageBox& box,
               std::span<const windows::html::PageResource> pages)
    : _arguments(std::move(arguments)), _box(box), _pages(pages) {}

bool GuiApp::isMinimizedStart(const std::vector<std::string>& arguments) {
    // Exactly one argument follows the program name: {program, kMinimizedArgument} is a minimised
    // start, and any extra argument makes it a normal one.
    return arguments.size() == 2 && arguments[1] == kMinimizedArgument;
}

void GuiApp::copyIfMissing(io::filesystem::LoadFile& loader, io::filesystem::SaveFile& saver,
                           io::filesystem::ExistsFile& exists, const std::string& source,
                           const std::string& destination) {
    // An existing destination is never overwritten, so copies the user has changed survive every
    // start.
    if (!exists.exists(destination)) {
        copy(loader, saver, source, destination);
    }
}

void GuiApp::copy(io::filesystem::LoadFile& loader, io::filesystem::SaveFile& saver,
                  const std::string& source, const std::string& destination) {
    // The whole source is loaded into memory and saved with the saver's default mode.
    saver.save(destination, loader.load(source));
}

std::unique_ptr<util::config::XMLConfigImpl> GuiApp::openUserConfiguration(
    const std::string& path, const std::string& templatePath, io::filesystem::LoadFile& loader,
    io::filesystem::SaveFile& saver, util::interaction::MessageReporter& reporter) {
    using util::config::XMLConfigImpl;
    try {
        // Any exceptions::Exception thrown while opening the user's file sends control to the
        // restore branch.
        return std::make_unique<XMLConfigImpl>(path, XMLConfigImpl::kSourceIsPath, loader, saver);
    } catch (const exceptions::Exception&) {
        // The file that failed is overwritten with the template and opened again. If that open
        // also throws, the exception leaves this method and no restore is reported.
        copy(loader, saver, templatePath, path);
        auto restored = std::make_unique<XMLConfigImpl>(path, XMLConfigImpl::kSourceIsPath, loader, saver);
        reporter.report(kConfigRestored);
        return restored;
    }
}

bool GuiApp::InitInstance() {
    // Seeds std::rand from the clock so that each run gets a different sequence.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // The file objects come first: the assertion handler writes its log through them to the very end.
    io::filesystem::SaveFileImpl logSaver;
    // Boxes go to standard error until the pages can show them (RoutedMessageBox).
    RoutedMessageBox boxes(_box);
    util::interaction::ExceptionMessageBoxReporterImpl reporter(boxes);
    io::filesystem::LoadFileImpl logLoader;
    // logSaver and logLoader are declared before the handler, so they are destroyed after it and
    // stay usable for every log write it makes.
    debug::SpamAssertionHandler assertionHandler(reporter, logSaver, logLoader);
    const debug::AssertionHandlerInitializer installer(assertionHandler);
    // guarded returns false when the lambda threw. An early return inside _run, as on the
    // single-instance check, counts as success and leaves _failed false.
    _failed = !util::interaction::guarded(reporter, kMethodName, kSource, __LINE__,
                                          [&] { _run(reporter, assertionHandler, boxes); });
    // Always false, whatever happened; a failure is recorded in _failed.
    return false;
}

void GuiApp::_run(util::interaction::ExceptionReporter& reporter,
                  debug::SpamAssertionHandler& assertionHandler, RoutedMessageBox& boxes) {
    auto& messages = static_cast<util::interaction::MessageReporter&>(reporter);
    // Done first, so that paths used later resolve against the program folder.
    _enterProgramFolder();
    // Step 3.
    const windows::info::OsInfoImpl osInfo;
    // On a system that is not NT, start-up stops with a message, and nothing else has been built
    // yet.
    if (!osInfo.isNt()) {
        messages.report(kNotNt);
        return;
    }
    _selectUserLocale();
    // Step 5.
    _minimized = isMinimizedStart(_arguments);
    Files files;
    // The cast holds because InitInstance passes an ExceptionMessageBoxReporterImpl as reporter;
    // the configuration step sets its product name, version and contact.
    _readApplicationConfiguration(
        files, static_cast<util::interaction::ExceptionMessageBoxReporterImpl&>(reporter), assertionHandler);

    // Step 7: one copy per user. The lock is held until start-up ends.
    _runtimeFolder = windows::window::RuntimeFolder::fromEnvironment().prepare();
    // The mutex lives in the runtime folder, so that folder is prepared first. A second copy sees
    // alreadyExists, reports and returns before any window or page server exists.
    const windows::window::NamedMutexImpl singleInstance(
        _runtimeFolder, windows::window::NamedMutexImpl::kSingleInstanceName);
    if (singleInstance.alreadyExists()) {
        messages.report(_application.productName + kAlreadyRunning);
        return;
    }

    // The pages (docs/html-host.md): the loop every window runs on, the page server on loopback and the
    // browser. A start that can open no browser runs as a minimised start and prints the address once.
    windows::window::MessageLoopImpl loop;
    windows::html::BrowserOpenerImpl browser =
        windows::html::BrowserOpenerImpl::fromEnvironment(_runtimeFolder);
    const bool browserPossible = browser.canOpen();
    // A start that cannot open a browser is always treated as minimised, whatever the arguments
    // said.
    _minimized = _minimized || !browserPossible;
    // The page server is told not to show a window for a minimised start, and port 0 from pagePort
    // lets it choose a free one.
    windows::html::HtmlHost html(_pages, loop, browser,
                                 {.runtimeFolder = _runtimeFolder, .port = pagePort(), .shown = !_minimized});
    if (!browserPossible) {
        std::cout << _application.productName << kNoBrowser << html.address() << std::endl;
    }
    // From here on boxes are page windows; standard error keeps an echo. A minimised start shows them
    // only once its window runs: until then nobody would see them, and start-up must not wait.
    PageMessageBox pageBox(html.dialogs(), _box);
    // route stays empty until routeBoxes runs, and the check keeps a second call from building a
    // second route. The route lasts until _run returns.
    std::optional<RoutedMessageBox::Route> route;
    const auto routeBoxes = [&] {
        if (!route) {
            route.emplace(boxes, pageBox);
        }
    };
    // A normal start routes at once. A minimised start passes routeBoxes down as beforeRun, which
    // runs only after the main window has been created.
    if (!_minimized) {
        routeBoxes();
    }

    // Creates the per-user folders and their default files before the user configuration is opened
    // from them.
    const UserFolders folders = _prepareUserFolders(files, assertionHandler);
    // Step 10.
    const std::unique_ptr<util::config::XMLConfigImpl> configuration =
        openUserConfiguration(folders.userConfiguration(), UserFolders::kDefaultUserConfiguration,
                              files.loader, files.saver, messages);
    // Reads the user settings once into _user; _dialogSettings and the parts use them later.
    _readUserKeys(*configuration);
    // The import window's parts; its question goes through the boxes like every other.
    util::interaction::YesNoMessageBoxImpl question(boxes);
    windows::file::FindFilesImpl findFiles;
    windows::file::DirectoryEnumeratorImpl folderLister(findFiles);
    const ImportDialogParts importParts{reporter,    question,     html.dialogs(), files.loader,
                                        files.saver, files.exists, folderLister};
    // callbacks is declared before the classifier that is given its address, so it is destroyed
    // after it.
    ClassifierCallbackFactoryImpl callbacks;
    brindle::classifier::ClassifierImpl classifier(&callbacks);
    const bool imported =
        _offerWelcomeAndImport(*configuration, html.dialogs(), importParts, folders, classifier);
    // A completed import has already filled the classifier. Only otherwise is saved training
    // loaded, or the two classes created.
    if (!imported) {
        _restoreTraining(classifier, files, folders.trainingData());
    }
    // imported is passed on so that the storage can drop the training history that belonged to the
    // replaced training.
    _buildPartsAndRun(reporter, osInfo, files, folders, *configuration, classifier, loop, html.pages(),
                      html.dialogs(), importParts, imported, routeBoxes);
}

void GuiApp::_enterProgramFolder() {
    // ./system and ./filter.so are found there.
    windows::file::ModuleNameImpl moduleName;
    // getModuleName(nullptr) gives the running executable's path, which is also the command the
    // autostart entry is given.
    _executable = moduleName.getModuleName(nullptr);
    _programFolder = util::folderOfPath(_executable);
    windows::file::CurrentDirectoryImpl currentDirectory;
    currentDirectory.setDirectory(_programFolder);
}

void GuiApp::_selectUserLocale() {
    // The user's locale for every text conversion; a locale the system does not know keeps "C".
    try {
        // std::locale("") throws std::runtime_error when the environment names a locale the system
        // lacks, and the catch then leaves the global locale as it was.
        std::locale::global(std::locale(""));
    } catch (const std::runtime_error&) {
        DEBUG_ASSERT_DESCRIBED(false, "The user's locale is not installed; texts are converted as ASCII.");
    }
}

void GuiApp::_readApplicationConfiguration(Files& files,
                                           util::interaction::ExceptionMessageBoxReporterImpl& reporter,
                                           debug::SpamAssertionHandler& assertionHandler) {
    // The application configuration is stored encrypted: both the loader and the saver pass the
    // file bytes through the same stream cipher.
    encryption::tea::TEAStreamCipherImpl cipher(encryption::kConfigurationKey);
    io::filesystem::CryptoLoadFileImpl cryptoLoader(cipher, files.loader);
    io::filesystem::CryptoSaveFileImpl cryptoSaver(cipher, files.saver);
    const util::config::XMLConfigImpl configuration(UserFolders::kApplicationConfiguration,
                                                    util::config::XMLConfigImpl::kSourceIsPath, cryptoLoader,
                                                    cryptoSaver);
    _application.productName = configuration.getString(application::kProductName);
    _application.version = configuration.getString(application::kVersion);
    _application.companyName = configuration.getString(application::kCompanyName);
    _application.contactEmail = configuration.getString(application::kContactEmail);
    _application.autostartValue = configuration.getString(application::kAutostartValue);
    _application.donateLink = configuration.getString(application::kDonateLink);
    // From here on, reports and assertion logs carry the product name, version and contact
    // address.
    reporter.setProductName(_application.productName);
    reporter.setVersion(_application.version);
    reporter.setContact(_application.contactEmail);
    assertionHandler.setProductName(_application.productName);
    assertionHandler.setContact(_application.contactEmail);
    assertionHandler.setVersion(_application.version);
}

UserFolders GuiApp::_prepareUserFolders(Files& files, debug::SpamAssertionHandler& assertionHandler) const {
    UserFolders folders(windows::shell::ApplicationDataFolder::get(), _application.version);
    // Creates the folder tree before anything is copied or loaded into it.
    folders.create(files.createStructure);
    // A save cut short by a crash or kill -9 leaves its temporary file beside the file it was replacing.
    io::filesystem::LeftoverSaveFiles::removeUnder(folders.perUserFolder());
    // Default files are copied only where missing, so the user's own configuration and e-mail
    // program list are kept.
    copyIfMissing(files.loader, files.saver, files.exists, UserFolders::kDefaultUserConfiguration,
                  folders.userConfiguration());
    copyIfMissing(files.loader, files.saver, files.exists, UserFolders::kDefaultEmailPrograms,
                  folders.emailProgramList());
    // Assertions raised from now on are logged to the user's gui assertion file.
    assertionHandler.setLogPath(folders.guiAssertions());
    return folders;
}

void GuiApp::_readUserKeys(const util::config::Config& configuration) {
    configuration.getBool(user::kStartAutomatically);
    configuration.getBool(user::kShowWelcomeDialog);
    _user.trainingArenaRect = {
        configuration.getInt(user::kTADialogXPos), configuration.getInt(user::kTADialogYPos),
        configuration.getInt(user::kTADialogXSize), configuration.getInt(user::kTADialogYSize)};
    _user.emailRect = {
        configuration.getInt(user::kSpamDialogXPos), configuration.getInt(user::kSpamDialogYPos),
        configuration.getInt(user::kSpamDialogXSize), configuration.getInt(user::kSpamDialogYSize)};
    _user.spamSensitivity = configuration.getInt(user::kSpamSensitivity);
    _user.sortOnColumn = configuration.getInt(user::kSortOnColumn);
    _user.sortAscending = configuration.getBool(user::kSortAscending);
    _user.hotKeyOpenTAEnabled = configuration.getBool(user::kHotKeyOpenTAEnabled);
    _user.hotKeyOpenTANormal = configuration.getInt(user::kHotKeyOpenTANormal);
    _user.hotKeyOpenTAMods = configuration.getInt(user::kHotKeyOpenTAMods);
    configuration.getBool(user::kAskToImport);
}

bool GuiApp::_offerWelcomeAndImport(util::config::Config& configuration, PageDialogs& dialogs,
                                    const ImportDialogParts& importParts, const UserFolders& folders,
                                    brindle::classifier::ClassifierImpl& classifier) const {
    // The welcome page comes before the import offer, and both are given _minimized.
    StartUpDialogs::welcome(configuration, dialogs, _application.productName, _minimized);
    ImportDialog importDialog(importParts, folders.vendorFolder(), folders.perUserFolder(), true, classifier);
    // Returns whether an import took place, which decides in _run whether saved training is
    // loaded.
    return StartUpDialogs::offerImport(configuration, importDialog, _minimized);
}

void GuiApp::_restoreTraining(brindle::classifier::ClassifierImpl& classifier, Files& files,
                              const std::string& trainingData) {
    // Saved training sets the classifier's state; without it the classifier starts with just the
    // good and spam classes.
    if (files.exists.exists(trainingData)) {
        classifier.setTrainingData(files.loader.load(trainingData));
    } else {
        classifier.addClass(kGoodClass);
        classifier.addClass(kSpamClass);
    }
    // Checked after either branch, so saved training that lacks one of the classes is flagged.
    DEBUG_ASSERT_DESCRIBED(classifier.classExists(kGoodClass), "The good class is not defined.");
    DEBUG_ASSERT_DESCRIBED(classifier.classExists(kSpamClass), "The spam class is not defined.");
}

void GuiApp::_buildPartsAndRun(util::interaction::ExceptionReporter& reporter,
                               const windows::info::OsInfo& osInfo, Files& files, const UserFolders& folders,
                               util::config::Config& configuration,
                               brindle::classifier::ClassifierImpl& classifier,
                               windows::window::MessageLoop& loop, PageHost& pages, PageDialogs& dialogs,
                               const ImportDialogParts& importParts, bool imported,
                               const std::function<void()>& beforeRun) {
    windows::file::FileFinderImpl fileFinder;
    // The e-mail program waits for every stored message, and the files are copies of mail it keeps:
    // they are replaced atomically but not synced to disk one by one. The training history is synced.
    io::filesystem::SaveFileImpl unsyncedSaver(io::filesystem::SaveFileImpl::Durability::kUnsynced);
    // Routes by folder. With trainingFolder "/d/training", a save to "/d/training/ABC" goes
    // through unsyncedSaver, while "/d/system/traininghist.csf" goes through files.saver.
    FolderRoutedSaveFile storageSaver(folders.trainingFolder(), unsyncedSaver, files.saver);
    brindle::yarrowspam::MailStorageImpl storage(files.loader, storageSaver, files.exists, files.remover,
                                                 fileFinder, reporter, classifier, folders.trainingFolder(),
                                                 folders.systemFolder());
    if (imported) {
        // The history's marks belong to the training that the import replaced.
        storage.clearHistory();
    }

    brindle::yarrowspam::EmailProgramDatabaseImpl database(folders.emailProgramList(), files.loader,
                                                           files.saver, files.exists);
    windows::process::OpenProcessImpl processOpener;
    windows::process::ProcessNameImpl processName(osInfo);
    windows::process::ProcessEnumeratorImpl processEnumerator;
    brindle::yarrowspam::InterceptorDll interceptor(reporter, kInterceptorLibrary, database,
                                                    processEnumerator, osInfo, processOpener, processName);

    // The autostart entry runs the executable with kMinimizedArgument, which isMinimizedStart then
    // recognises as a minimised start.
    windows::registry::CurrentUserRunEntryImpl autostart(_application.autostartValue, _executable,
                                                         kMinimizedArgument);
    // Built before the parts, since the parts take its status area and both hotkeys.
    DesktopParts desktop(loop, _application.productName, _programFolder, folders.systemFolder(), files.exists,
                         files.saver);
    brindle::yarrowspam::SpamCutoffImpl cutoff(_user.spamSensitivity);
    windows::shell::ShellExecuteImpl shell;
    auto menuProtection = DesktopMenuProtection::fromEnvironment(_programFolder);
    io::filesystem::OpenFileImpl opener;
    brindle::yarrowspam::MailboxReader mailboxReader(files.exists, fileFinder, opener);

    // Every object named here is a local of this frame or of _run, so all of them stay alive for
    // as long as _runMainWindow runs.
    const GuiDialogParts parts{reporter,
                               configuration,
                               autostart,
                               desktop.statusArea(),
                               interceptor,
                               classifier,
                               database,
                               storage,
                               desktop.showWindowHotKey(),
                               desktop.trainingArenaHotKey(),
                               _user.trainingArenaRect,
                               _user.emailRect,
                               cutoff,
                               files.saver,
                               files.exists,
                               pages,
                               dialogs,
                               importParts,
                               osInfo,
                               shell,
                               menuProtection,
                               mailboxReader};
    _runMainWindow(parts, folders, loop, beforeRun);
}

void GuiApp::_runMainWindow(const GuiDialogParts& parts, const UserFolders& folders,
                            windows::window::MessageLoop& loop, const std::function<void()>& beforeRun) {
    // create comes before beforeRun and the signal handler: a minimised start routes its boxes
    // only once the window exists, and the handler is bound to dialog.handle().
    GuiDialog dialog(loop, _dialogSettings(folders), parts);
    dialog.create();
    beforeRun();
    // SIGTERM and SIGINT end the program through the dialog's own clean-up, as the tray's Shutdown does.
    const windows::window::TerminationSignalHandler signals(loop, dialog.handle());
    // Blocks until the main window ends; the signal handler and the dialog are destroyed only
    // after that.
    dialog.runModal();
}

GuiDialogSettings GuiApp::_dialogSettings(const UserFolders& folders) const {
    // Copies the current values, except proxyPortInUse, which is passed as a function rather than
    // as a value read now.
    return GuiDialogSettings{.programFolder = _programFolder,
                             .minimized = _minimized,
                             .companyName = _application.companyName,
                             .contactEmail = _application.contactEmail,
                             .productName = _application.productName,
                             .version = _application.version,
                             .donateLink = _application.donateLink,
                             .sortOnColumn = _user.sortOnColumn,
                             .sortAscending = _user.sortAscending,
                             .hotKeyOpenTAEnabled = _user.hotKeyOpenTAEnabled,
                             .hotKeyOpenTANormal = _user.hotKeyOpenTANormal,
                             .hotKeyOpenTAMods = _user.hotKeyOpenTAMods,
                             .applicationDataFolder = folders.applicationDataFolder(),
                             .perUserSuffix = folders.perUserSuffix(),
                             .trainingDataPath = folders.trainingData(),
                             .guiAssertionsPath = folders.guiAssertions(),
                             .dllAssertionsPath = folders.dllAssertions(),
                             .runtimeFolder = _runtimeFolder,
                             .proxyPortInUse = &windows::shell::ProxyPortFile::inUse};
}
