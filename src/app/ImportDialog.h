#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "classifier/ClassifierImpl.h"
#include "platform/file/DirectoryEnumeratorImpl.h"
#include "platform/html/PageHost.h"
#include "support/interaction/ExceptionReporter.h"
#include "support/interaction/YesNoQuestion.h"
#include "support/io/ExistsFile.h"
#include "support/io/LoadFile.h"
#include "support/io/SaveFile.h"

/// What the import window works with, all owned by start-up. The file objects are the plain ones.
struct ImportDialogParts {
    util::interaction::ExceptionReporter& reporter;
    util::interaction::YesNoQuestion& question;
    PageDialogs& dialogs;
    io::filesystem::LoadFile& loader;
    io::filesystem::SaveFile& saver;
    io::filesystem::ExistsFile& exists;
    windows::file::DirectoryEnumeratorImpl& folders;
};

/// The import window (a modal page window on "import.html"): lists the per-user folders of earlier
/// versions under the vendor folder whose old training (system/good.dat and system/spam.dat) can be
/// read, and imports one of them, or a training file that the user exported, into the application's
/// classifier and this version's training.dat. Start-up shows it once at the first start (first-run
/// mode: nothing is said about unreadable folders, and the window closes by itself when nothing is
/// listed); the settings page opens it on request. The owner reads imported() and the two counts
/// afterwards and stores them. User-interface thread only.
class ImportDialog : public PageWindow {
  public:
    static constexpr const char* kPage = "/import.html";
    static constexpr const char* kCaption = "Import training from previous versions.";
    static constexpr std::int32_t kIdOk = 1;
    static constexpr std::int32_t kIdCancel = 2;

    static constexpr const char* kQuestionCaption = "Import previous training?";
    static constexpr const char* kQuestion =
        "Importing training data from a previous version will replace any current training. Are you sure you "
        "want to import previous training data?";
    static constexpr const char* kImported = "Successfully imported previous training data!";
    static constexpr const char* kFileImported =
        "Successfully imported previous training data! Please note that the count of trained messages has "
        "been reset to zero (doesn't affect the filter).";
    static constexpr const char* kNotImported = "The training data was not imported.";
    static constexpr const char* kNotConverted = "Could not convert the training data.\n";
    static constexpr const char* kFileFilter = "Training Files (*.dat)|*.dat|All Files (*.*)|*.*||";

    /// vendorFolder: whose sub-folders are listed; userFolder: this version's per-user folder, never
    /// listed, whose system/training.dat receives the import.
    ImportDialog(const ImportDialogParts& parts, std::string vendorFolder, std::string userFolder,
                 bool firstRun, brindle::classifier::ClassifierImpl& classifier);

    /// Shows the window until it closes: kIdOk after an import attempt, 0 when cancelled or closed,
    /// kIdCancel when the first start found nothing to import.
    std::int32_t DoModal();

    bool imported() const { return _imported; }
    std::uint32_t goodCount() const { return _goodCount; }
    std::uint32_t spamCount() const { return _spamCount; }

    void DoDataExchange(PageExchange& exchange) override;
    bool onPageEvent(std::string_view elementId, PageEvent event) override;
    void OnDocumentComplete() override;

  private:
    void OnButtonImport();
    void OnButtonImportFile();
    void _cancel();
    void _listChanged();
    /// The importable earlier versions: value the folder, text its name and counts. Outside the first
    /// start, each unreadable folder is named in a message.
    std::vector<PageOption> _findVersions();
    /// Fills the list; true when at least one version was listed.
    bool _updateVersionList();
    void _enable();
    void _reportOutcome(const char* success);

    ImportDialogParts _parts;
    std::string _vendorFolder;
    std::string _userFolder;
    bool _firstRun;
    brindle::classifier::ClassifierImpl& _classifier;
    ModalPageHost* _host = nullptr;
    std::string _selectedVersion;
    bool _imported = false;
    std::uint32_t _goodCount = 0;
    std::uint32_t _spamCount = 0;
};
