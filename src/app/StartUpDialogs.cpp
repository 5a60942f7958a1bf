/*
 * Runs the start-up dialogs, each gated by a user configuration flag and skipped on a minimised
 * start. Once a dialog has run, its flag is rewritten from the outcome and the configuration is
 * saved at once. The answer is therefore on disk before start-up goes on.
 */
#include "app/StartUpDialogs.h"

#include "app/MessageDialog.h"
#include "support/config/SettingsKeys.h"

namespace keys = util::config::keys::user;

std::string StartUpDialogs::welcomeCaption(const std::string& name) {
    return "Welcome to " + name;
}

std::string StartUpDialogs::welcomeText(const std::string& name) {
    // The product name appears three times, once in each section of the HTML.
    return "<h2>Welcome!</h2><div>Thank you for choosing " + name +
           ", we hope you will be delighted.</div>"
           "<h3>Setup</h3>" +
           name +
           " has been setup to protect most major e-mail programs without any additional configuration, "
           "however, if you are using an e-mail client that is not in the list, you will have to add it. You "
           "do "
           "this by clicking on 'SETTINGS' in the menu and then on the 'Add' button. Browse and select the "
           ".exe "
           "file of the e-mail client.<h3>Training</h3>" +
           name +
           " learns to detect spam as it's being used. However, if you already have a bunch of e-mails it's "
           "possible to train it directly. To find out more click on 'TRAINING' in the menu and see the "
           "'Training Folder' option.";
}

void StartUpDialogs::welcome(util::config::Config& configuration, PageDialogs& dialogs,
                             const std::string& name, bool minimized) {
    // Returning here leaves the flag and the saved file untouched, so a minimised start postpones
    // the welcome rather than cancelling it.
    if (!configuration.getBool(keys::kShowWelcomeDialog) || minimized) {
        return;
    }
    MessageDialog dialog(dialogs, welcomeCaption(name), welcomeText(name), false, true, kDontShowAgain,
                         false);
    dialog.DoModal();
    // A ticked box stores false; an unticked one keeps the welcome for the next start.
    configuration.setBool(keys::kShowWelcomeDialog, !dialog.checked());
    configuration.save("");
}

bool StartUpDialogs::offerImport(util::config::Config& configuration, ImportDialog& dialog, bool minimized) {
    if (!configuration.getBool(keys::kAskToImport) || minimized) {
        return false;
    }
    dialog.DoModal();
    const bool imported = dialog.imported();
    if (imported) {
        // Only a successful import overwrites the stored totals, so a cancelled import keeps the
        // earlier TrainedOnGood and TrainedOnSpam.
        configuration.setInt(keys::kTrainedOnGood, static_cast<std::int32_t>(dialog.goodCount()));
        configuration.setInt(keys::kTrainedOnSpam, static_cast<std::int32_t>(dialog.spamCount()));
    }
    // Cleared whatever the outcome, so the offer is made once; only a minimised start, which
    // returns above, leaves it for later.
    configuration.setBool(keys::kAskToImport, false);
    configuration.save("");
    return imported;
}
