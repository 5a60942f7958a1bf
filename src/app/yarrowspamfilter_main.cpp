// yarrowspamfilter: the application. Start-up, the main window's loop and the teardown are GuiApp's.

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "app/CommandLineAnswer.h"
#include "app/GuiApp.h"
#include "platform/html/PageResource.h"
#include "platform/messagebox/StandardErrorMessageBox.h"
#include "platform/window/TerminationSignalHandler.h"

int main(int argc, char** argv) {
    // Before anything starts: a SIGTERM or SIGINT during start-up is kept for the main window, which
    // then closes in order, rather than lost or ending the program half-way.
    windows::window::TerminationSignalHandler::holdUntilHandled();
    // The user's locale before anything converts text.
    std::setlocale(LC_ALL, "");
    const std::vector<std::string> arguments(argv, argv + argc);
    if (const auto answer = CommandLineAnswer::forArguments(arguments, YARROW_VERSION)) {
        std::fputs(answer->c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    windows::window::StandardErrorMessageBox box;
    GuiApp app(arguments, box, windows::html::compiledPages());
    app.InitInstance();
    // A start that failed is not reported to scripts and service managers as success.
    return app.exitStatus();
}
