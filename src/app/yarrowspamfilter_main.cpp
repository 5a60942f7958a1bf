// yarrowspamfilter: the application. Start-up, the main window's loop and the teardown are GuiApp's.

#include <clocale>
#include <string>
#include <vector>

#include "app/GuiApp.h"
#include "platform/html/PageResource.h"
#include "platform/messagebox/StandardErrorMessageBox.h"

int main(int argc, char** argv) {
    // The user's locale before anything converts text.
    std::setlocale(LC_ALL, "");
    windows::window::StandardErrorMessageBox box;
    GuiApp app(std::vector<std::string>(argv, argv + argc), box, windows::html::compiledPages());
    app.InitInstance();
    // A start that failed is not reported to scripts and service managers as success.
    return app.exitStatus();
}
