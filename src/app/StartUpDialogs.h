#pragma once

#include <string>

#include "app/ImportDialog.h"
#include "platform/html/PageHost.h"
#include "support/config/Config.h"

/// What start-up shows a user before the main window: the welcome message (until the user ticks
/// "Don't show me again.") and, once, the offer to import the training of an earlier version. Both
/// remember their answer in the user configuration and save it. User-interface thread only.
class StartUpDialogs {
  public:
    static constexpr const char* kDontShowAgain = "Don't show me again.";

    /// The welcome message's caption and HTML for the product `name`.
    static std::string welcomeCaption(const std::string& name);
    static std::string welcomeText(const std::string& name);

    /// Shows the welcome message when ShowWelcomeDialog is set and the start is not minimised; then
    /// ShowWelcomeDialog = the box is not ticked.
    static void welcome(util::config::Config& configuration, PageDialogs& dialogs, const std::string& name,
                        bool minimized);

    /// When AskToImport is set, runs `dialog` (in first-run mode); an import stores its counts as
    /// TrainedOnGood and TrainedOnSpam. AskToImport is then false, whatever the outcome. True when
    /// training was imported. A minimised start (at login, or with no browser to show the window) does
    /// not ask: the question would hold up the start, and with it the filtering of mail, until the user
    /// opened the window; it waits for a start that shows the window.
    static bool offerImport(util::config::Config& configuration, ImportDialog& dialog, bool minimized);
};
