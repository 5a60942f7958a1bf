#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/WindowRect.h"
#include "platform/window/MessageLoop.h"
#include "support/config/XMLConfigImpl.h"
#include "support/interaction/ExceptionReporter.h"
#include "support/interaction/MessageBox.h"
#include "support/io/ExistsFile.h"
#include "support/io/LoadFile.h"
#include "support/io/SaveFile.h"

struct GuiDialogParts;
struct GuiDialogSettings;
namespace brindle::classifier {
class ClassifierImpl;
}
namespace brindle::yarrowspam {
class UserFolders;
}
namespace debug {
class SpamAssertionHandler;
}
namespace util::interaction {
class ExceptionMessageBoxReporterImpl;
}
namespace windows::info {
class OsInfo;
}

/// The application object: InitInstance is the whole life of the process. It reads the fixed
/// application configuration, makes sure only one copy runs, prepares the per-user folders, loads the
/// user configuration and the classifier, builds every long-lived object on its own stack, runs the
/// main window (GuiDialog) until it ends, and tears everything down in the reverse order
/// (docs/application.md). Nothing outlives the call; objects hold references to each other, never
/// ownership. Main thread only.
class GuiApp {
  public:
    static constexpr const char* kMinimizedArgument = "-minimized";
    static constexpr const char* kMethodName = "GuiApp::InitInstance";
    static constexpr const char* kNotNt = "This program can only run on NT/2000/XP platforms.";
    static constexpr const char* kAlreadyRunning = " is already running.";
    static constexpr const char* kConfigRestored =
        "The config file was corrupt but it has been restored to the default. Please make sure that you "
        "restore any lost settings under the ('SETTINGS') page. Sorry about this.";
    static constexpr const char* kInterceptorLibrary = "./filter.so";
    static constexpr const char* kGoodClass = "good";
    static constexpr const char* kSpamClass = "spam";

    /// arguments: the whole command line, program name first. Message boxes go to `box`.
    GuiApp(std::vector<std::string> arguments, util::interaction::MessageBox& box);

    /// Runs the application to its end; always false (the process then ends).
    bool InitInstance();
    /// The process's exit status after InitInstance: 1 when start-up or the run was cut short by a
    /// failure (reported to the user), else 0 (also when another copy already runs).
    int exitStatus() const { return _failed ? 1 : 0; }

    /// True for exactly one argument after the program name, and that one "-minimized".
    static bool isMinimizedStart(const std::vector<std::string>& arguments);
    /// Copies source to destination unless the destination exists.
    static void copyIfMissing(io::filesystem::LoadFile& loader, io::filesystem::SaveFile& saver,
                              io::filesystem::ExistsFile& exists, const std::string& source,
                              const std::string& destination);
    /// Copies source over destination.
    static void copy(io::filesystem::LoadFile& loader, io::filesystem::SaveFile& saver,
                     const std::string& source, const std::string& destination);
    /// Opens the user configuration; one that cannot be read is replaced by the template and reopened,
    /// and the user is told once (kConfigRestored).
    static std::unique_ptr<util::config::XMLConfigImpl> openUserConfiguration(
        const std::string& path, const std::string& templatePath, io::filesystem::LoadFile& loader,
        io::filesystem::SaveFile& saver, util::interaction::MessageReporter& reporter);

  private:
    // Start-up runs in the numbered steps of docs/application.md. Objects that later steps use live on
    // the stack of the step that builds them and of the steps it calls, so they are torn down in
    // reverse; the values the steps read are kept here for the later steps.

    /// The plain file objects that the steps share (GuiApp.cpp).
    struct Files;
    /// Step 6: the application configuration's values.
    struct ApplicationValues {
        std::string productName;
        std::string version;
        std::string companyName;
        std::string contactEmail;
        std::string autostartValue;
        std::string donateLink;
    };
    /// Step 11: the user's keys that start-up hands on, in the order they are read.
    struct UserValues {
        WindowRect trainingArenaRect;
        WindowRect emailRect;
        std::int32_t spamSensitivity = 0;
        std::int32_t sortOnColumn = 0;
        bool sortAscending = false;
        bool hotKeyOpenTAEnabled = false;
        std::int32_t hotKeyOpenTANormal = 0;
        std::int32_t hotKeyOpenTAMods = 0;
    };

    /// Steps 2 to 14 in order; returns early, having reported why, when a step stops start-up.
    void _run(util::interaction::ExceptionReporter& reporter, debug::SpamAssertionHandler& assertionHandler);
    /// Step 2: the executable's folder becomes the current directory.
    void _enterProgramFolder();
    /// Step 4: the user's locale; one the system lacks keeps "C" (assertion).
    static void _selectUserLocale();
    /// Step 6: reads system/config.cfg and tells reporter and assertion handler who they report for.
    void _readApplicationConfiguration(Files& files,
                                       util::interaction::ExceptionMessageBoxReporterImpl& reporter,
                                       debug::SpamAssertionHandler& assertionHandler);
    /// Steps 8 and 9: the per-user folders and their seeded files; assertions are logged there from now.
    brindle::yarrowspam::UserFolders _prepareUserFolders(Files& files,
                                                         debug::SpamAssertionHandler& assertionHandler) const;
    /// Step 11.
    void _readUserKeys(const util::config::Config& configuration);
    /// Step 12: training.dat when it exists, else the classes "good" and "spam".
    static void _restoreTraining(brindle::classifier::ClassifierImpl& classifier, Files& files,
                                 const std::string& trainingData);
    /// Step 13: the store, the e-mail programs and the interceptor, autostart, tray, hotkeys, cutoff and
    /// page host, which together are the main window's parts; then step 14 on them.
    void _buildPartsAndRun(util::interaction::ExceptionReporter& reporter,
                           const windows::info::OsInfo& osInfo, Files& files,
                           const brindle::yarrowspam::UserFolders& folders,
                           util::config::Config& configuration,
                           brindle::classifier::ClassifierImpl& classifier);
    /// Step 14: the main window on the event loop, run until it ends.
    void _runMainWindow(windows::window::MessageLoop& loop, const GuiDialogParts& parts,
                        const brindle::yarrowspam::UserFolders& folders);
    /// What the main window is told of the steps' values.
    GuiDialogSettings _dialogSettings(const brindle::yarrowspam::UserFolders& folders) const;

    std::vector<std::string> _arguments;
    util::interaction::MessageBox& _box;
    bool _failed = false;

    std::string _executable;
    std::string _programFolder;
    bool _minimized = false;
    ApplicationValues _application;
    std::string _runtimeFolder;
    UserValues _user;
};
