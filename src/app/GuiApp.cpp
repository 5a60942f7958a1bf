#include "app/GuiApp.h"

#include <cstdlib>
#include <ctime>
#include <locale>
#include <utility>

#include "app/ClassifierCallbackFactoryImpl.h"
#include "app/DesktopAutostartEntry.h"
#include "app/FolderRoutedSaveFile.h"
#include "app/GuiDialog.h"
#include "app/HeadlessHotKey.h"
#include "app/HeadlessStatusArea.h"
#include "app/ImportDialog.h"
#include "app/StartUpDialogs.h"
#include "classifier/ClassifierImpl.h"
#include "platform/file/CreateDirectoryStructureImpl.h"
#include "platform/file/CreateFolderImpl.h"
#include "platform/file/CurrentDirectoryImpl.h"
#include "platform/file/DirectoryEnumeratorImpl.h"
#include "platform/file/ExistsFileImpl.h"
#include "platform/file/FileFinderImpl.h"
#include "platform/file/FindFilesImpl.h"
#include "platform/file/LoadFileImpl.h"
#include "platform/file/ModuleNameImpl.h"
#include "platform/file/RemoveFileImpl.h"
#include "platform/file/SaveFileImpl.h"
#include "platform/html/HeadlessPageDialogs.h"
#include "platform/html/HeadlessPageHost.h"
#include "platform/info/OsInfoImpl.h"
#include "platform/process/OpenProcessImpl.h"
#include "platform/process/ProcessEnumeratorImpl.h"
#include "platform/process/ProcessNameImpl.h"
#include "platform/shell/ApplicationDataFolder.h"
#include "platform/shell/ShellExecuteImpl.h"
#include "platform/window/MessageLoopImpl.h"
#include "platform/window/NamedMutexImpl.h"
#include "platform/window/RuntimeFolder.h"
#include "platform/window/TerminationSignalHandler.h"
#include "spamfilter/EmailProgramDatabaseImpl.h"
#include "spamfilter/InterceptorDll.h"
#include "spamfilter/MailStorageImpl.h"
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

}  // namespace

GuiApp::GuiApp(std::vector<std::string> arguments, util::interaction::MessageBox& box)
    : _arguments(std::move(arguments)), _box(box) {}

bool GuiApp::isMinimizedStart(const std::vector<std::string>& arguments) {
    return arguments.size() == 2 && arguments[1] == kMinimizedArgument;
}

void GuiApp::copyIfMissing(io::filesystem::LoadFile& loader, io::filesystem::SaveFile& saver,
                           io::filesystem::ExistsFile& exists, const std::string& source,
                           const std::string& destination) {
    if (!exists.exists(destination)) {
        copy(loader, saver, source, destination);
    }
}

void GuiApp::copy(io::filesystem::LoadFile& loader, io::filesystem::SaveFile& saver,
                  const std::string& source, const std::string& destination) {
    saver.save(destination, loader.load(source));
}

std::unique_ptr<util::config::XMLConfigImpl> GuiApp::openUserConfiguration(
    const std::string& path, const std::string& templatePath, io::filesystem::LoadFile& loader,
    io::filesystem::SaveFile& saver, util::interaction::MessageReporter& reporter) {
    using util::config::XMLConfigImpl;
    try {
        return std::make_unique<XMLConfigImpl>(path, XMLConfigImpl::kSourceIsPath, loader, saver);
    } catch (const exceptions::Exception&) {
        copy(loader, saver, templatePath, path);
        auto restored = std::make_unique<XMLConfigImpl>(path, XMLConfigImpl::kSourceIsPath, loader, saver);
        reporter.report(kConfigRestored);
        return restored;
    }
}

bool GuiApp::InitInstance() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // The file objects come first: the assertion handler writes its log through them to the very end.
    io::filesystem::SaveFileImpl logSaver;
    util::interaction::ExceptionMessageBoxReporterImpl reporter(_box);
    debug::SpamAssertionHandler assertionHandler(reporter, logSaver);
    const debug::AssertionHandlerInitializer installer(assertionHandler);
    _failed = !util::interaction::guarded(reporter, kMethodName, kSource, __LINE__,
                                          [&] { _run(reporter, assertionHandler); });
    return false;
}

void GuiApp::_run(util::interaction::ExceptionReporter& reporter,
                  debug::SpamAssertionHandler& assertionHandler) {
    auto& messages = static_cast<util::interaction::MessageReporter&>(reporter);
    auto& boxReporter = static_cast<util::interaction::ExceptionMessageBoxReporterImpl&>(reporter);

    // The program folder becomes the current directory: ./system and ./filter.so are found there.
    windows::file::ModuleNameImpl moduleName;
    const std::string executable = moduleName.getModuleName(nullptr);
    const std::string programFolder = util::folderOfPath(executable);
    windows::file::CurrentDirectoryImpl currentDirectory;
    currentDirectory.setDirectory(programFolder);

    const windows::info::OsInfoImpl osInfo;
    if (!osInfo.isNt()) {
        messages.report(kNotNt);
        return;
    }
    // The user's locale for every text conversion; a locale the system does not know keeps "C".
    try {
        std::locale::global(std::locale(""));
    } catch (const std::runtime_error&) {
        DEBUG_ASSERT_DESCRIBED(false, "The user's locale is not installed; texts are converted as ASCII.");
    }
    const bool minimized = isMinimizedStart(_arguments);

    io::filesystem::LoadFileImpl loader;
    io::filesystem::SaveFileImpl saver;
    io::filesystem::ExistsFileImpl exists;
    io::filesystem::RemoveFileImpl remover;
    encryption::tea::TEAStreamCipherImpl cipher(encryption::kConfigurationKey);
    io::filesystem::CryptoLoadFileImpl cryptoLoader(cipher, loader);
    io::filesystem::CryptoSaveFileImpl cryptoSaver(cipher, saver);
    const util::config::XMLConfigImpl applicationConfiguration(UserFolders::kApplicationConfiguration,
                                                               util::config::XMLConfigImpl::kSourceIsPath,
                                                               cryptoLoader, cryptoSaver);
    const std::string productName = applicationConfiguration.getString(application::kProductName);
    const std::string version = applicationConfiguration.getString(application::kVersion);
    const std::string companyName = applicationConfiguration.getString(application::kCompanyName);
    const std::string contactEmail = applicationConfiguration.getString(application::kContactEmail);
    const std::string autostartValue = applicationConfiguration.getString(application::kAutostartValue);
    const std::string donateLink = applicationConfiguration.getString(application::kDonateLink);
    boxReporter.setProductName(productName);
    boxReporter.setVersion(version);
    boxReporter.setContact(contactEmail);
    assertionHandler.setProductName(productName);
    assertionHandler.setContact(contactEmail);
    assertionHandler.setVersion(version);

    const std::string runtimeFolder = windows::window::RuntimeFolder::fromEnvironment().prepare();
    const windows::window::NamedMutexImpl singleInstance(
        runtimeFolder, windows::window::NamedMutexImpl::kSingleInstanceName);
    if (singleInstance.alreadyExists()) {
        messages.report(productName + kAlreadyRunning);
        return;
    }

    const UserFolders folders(windows::shell::ApplicationDataFolder::get(), version);
    windows::file::CreateFolderImpl createFolder;
    windows::file::CreateDirectoryStructureImpl createStructure(createFolder);
    folders.create(createStructure);
    copyIfMissing(loader, saver, exists, UserFolders::kDefaultUserConfiguration, folders.userConfiguration());
    copyIfMissing(loader, saver, exists, UserFolders::kDefaultEmailPrograms, folders.emailProgramList());
    assertionHandler.setLogPath(folders.guiAssertions());

    const std::unique_ptr<util::config::XMLConfigImpl> configuration = openUserConfiguration(
        folders.userConfiguration(), UserFolders::kDefaultUserConfiguration, loader, saver, messages);
    configuration->getBool(user::kStartAutomatically);
    configuration->getBool(user::kShowWelcomeDialog);
    WindowRect trainingArenaRect{
        configuration->getInt(user::kTADialogXPos), configuration->getInt(user::kTADialogYPos),
        configuration->getInt(user::kTADialogXSize), configuration->getInt(user::kTADialogYSize)};
    WindowRect emailRect{
        configuration->getInt(user::kSpamDialogXPos), configuration->getInt(user::kSpamDialogYPos),
        configuration->getInt(user::kSpamDialogXSize), configuration->getInt(user::kSpamDialogYSize)};
    const std::int32_t spamSensitivity = configuration->getInt(user::kSpamSensitivity);
    const std::int32_t sortOnColumn = configuration->getInt(user::kSortOnColumn);
    const bool sortAscending = configuration->getBool(user::kSortAscending);
    const bool hotKeyEnabled = configuration->getBool(user::kHotKeyOpenTAEnabled);
    const std::int32_t hotKeyNormal = configuration->getInt(user::kHotKeyOpenTANormal);
    const std::int32_t hotKeyMods = configuration->getInt(user::kHotKeyOpenTAMods);
    configuration->getBool(user::kAskToImport);

    // The pages and the dialogs opened from them. Until the HTML host runs here no page can be shown:
    // the welcome and the import offer then leave their settings as they are, so both come at the first
    // start that can show them.
    HeadlessPageHost pages;
    HeadlessPageDialogs dialogs;
    const bool pagesCanBeShown = false;
    util::interaction::YesNoMessageBoxImpl question(_box);
    windows::file::FindFilesImpl findFiles;
    windows::file::DirectoryEnumeratorImpl folderLister(findFiles);
    const ImportDialogParts importParts{reporter, question, dialogs, loader, saver, exists, folderLister};

    if (pagesCanBeShown) {
        StartUpDialogs::welcome(*configuration, dialogs, productName, minimized);
    }

    ClassifierCallbackFactoryImpl callbacks;
    brindle::classifier::ClassifierImpl classifier(&callbacks);
    bool imported = false;
    if (pagesCanBeShown) {
        ImportDialog importDialog(importParts, folders.vendorFolder(), folders.perUserFolder(), true,
                                  classifier);
        imported = StartUpDialogs::offerImport(*configuration, importDialog, minimized);
    }
    // An import has set the classifier and written training.dat already.
    if (!imported && exists.exists(folders.trainingData())) {
        classifier.setTrainingData(loader.load(folders.trainingData()));
    } else if (!imported) {
        classifier.addClass(kGoodClass);
        classifier.addClass(kSpamClass);
    }
    DEBUG_ASSERT_DESCRIBED(classifier.classExists(kGoodClass), "The good class is not defined.");
    DEBUG_ASSERT_DESCRIBED(classifier.classExists(kSpamClass), "The spam class is not defined.");

    windows::file::FileFinderImpl fileFinder;
    // The e-mail program waits for every stored message, and the files are copies of mail it keeps:
    // they are replaced atomically but not synced to disk one by one. The training history is synced.
    io::filesystem::SaveFileImpl unsyncedSaver(io::filesystem::SaveFileImpl::Durability::kUnsynced);
    FolderRoutedSaveFile storageSaver(folders.trainingFolder(), unsyncedSaver, saver);
    brindle::yarrowspam::MailStorageImpl storage(loader, storageSaver, exists, remover, fileFinder, reporter,
                                                 classifier, folders.trainingFolder(),
                                                 folders.systemFolder());
    if (imported) {
        // The history's marks belong to the training that the import replaced.
        storage.clearHistory();
    }

    brindle::yarrowspam::EmailProgramDatabaseImpl database(folders.emailProgramList(), loader, saver, exists);
    windows::process::OpenProcessImpl processOpener;
    windows::process::ProcessNameImpl processName(osInfo);
    windows::process::ProcessEnumeratorImpl processEnumerator;
    brindle::yarrowspam::InterceptorDll interceptor(reporter, kInterceptorLibrary, database,
                                                    processEnumerator, osInfo, processOpener, processName);

    DesktopAutostartEntry autostart(DesktopAutostartEntry::configHomeFromEnvironment(), autostartValue,
                                    executable, kMinimizedArgument, loader, saver, exists, remover,
                                    createStructure);
    windows::window::HeadlessStatusArea statusArea(GuiDialog::kIconId, GuiDialog::kTrayCallbackMessage,
                                                   "Click to open " + productName + ".");
    windows::devices::keyboard::HeadlessHotKey showWindowHotKey;
    windows::devices::keyboard::HeadlessHotKey trainingArenaHotKey;
    brindle::yarrowspam::SpamCutoffImpl cutoff(spamSensitivity);

    windows::shell::ShellExecuteImpl shell;
    windows::window::MessageLoopImpl loop;
    const GuiDialogSettings settings{.programFolder = programFolder,
                                     .minimized = minimized,
                                     .companyName = companyName,
                                     .contactEmail = contactEmail,
                                     .productName = productName,
                                     .version = version,
                                     .donateLink = donateLink,
                                     .sortOnColumn = sortOnColumn,
                                     .sortAscending = sortAscending,
                                     .hotKeyOpenTAEnabled = hotKeyEnabled,
                                     .hotKeyOpenTANormal = hotKeyNormal,
                                     .hotKeyOpenTAMods = hotKeyMods,
                                     .applicationDataFolder = folders.applicationDataFolder(),
                                     .perUserSuffix = folders.perUserSuffix(),
                                     .trainingDataPath = folders.trainingData(),
                                     .guiAssertionsPath = folders.guiAssertions(),
                                     .dllAssertionsPath = folders.dllAssertions(),
                                     .runtimeFolder = runtimeFolder};
    const GuiDialogParts parts{reporter,
                               *configuration,
                               autostart,
                               statusArea,
                               interceptor,
                               classifier,
                               database,
                               storage,
                               showWindowHotKey,
                               trainingArenaHotKey,
                               trainingArenaRect,
                               emailRect,
                               cutoff,
                               saver,
                               exists,
                               pages,
                               dialogs,
                               importParts,
                               osInfo,
                               shell};
    GuiDialog dialog(loop, settings, parts);
    dialog.create();
    // SIGTERM and SIGINT end the program through the dialog's own clean-up, as the tray's Shutdown does.
    const windows::window::TerminationSignalHandler signals(loop, dialog.handle());
    dialog.runModal();
}
