#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/config/XMLConfigImpl.h"
#include "support/interaction/ExceptionReporter.h"
#include "support/interaction/MessageBox.h"
#include "support/io/ExistsFile.h"
#include "support/io/LoadFile.h"
#include "support/io/SaveFile.h"

namespace debug {
class SpamAssertionHandler;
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
    void _run(util::interaction::ExceptionReporter& reporter, debug::SpamAssertionHandler& assertionHandler);

    std::vector<std::string> _arguments;
    util::interaction::MessageBox& _box;
    bool _failed = false;
};
