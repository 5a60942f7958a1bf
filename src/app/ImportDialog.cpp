/*
 * Lets the user import old training data into the user folder and into the running classifier,
 * either from a previous version found under the vendor folder or from a training file picked on
 * disk. DoModal may skip the window on a first run. OnDocumentComplete then lists the versions
 * that _findVersions accepts, and the list's value, which is a folder path, lands in
 * _selectedVersion. OnButtonImport converts that folder's good and spam files, while
 * OnButtonImportFile loads a chosen file directly. Both set _imported and the counts only after
 * saving and loading succeed, report the outcome, and end with kIdOk.
 */
#include "app/ImportDialog.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "app/ModalAttachment.h"
#include "app/PageEventMap.h"
#include "classifier/TrainingDataConverter.h"
#include "support/exceptions/Exceptions.h"
#include "support/interaction/Guarded.h"
#include "support/util/FixedStream.h"

using util::interaction::guarded;

namespace {

constexpr std::string_view kList = "IMPORT_LIST";
constexpr std::string_view kImport = "IMPORT_BUTTON_IMPORT";
constexpr std::string_view kCancel = "IMPORT_BUTTON_CANCEL";
constexpr std::string_view kImportFile = "ImportFileButton";
constexpr std::string_view kImportFileCancel = "ImportFileButtonCancel";

constexpr const char* kSource = "ImportDialog";
constexpr const char* kGoodFile = "/system/good.dat";
constexpr const char* kSpamFile = "/system/spam.dat";
constexpr const char* kTrainingFile = "/system/training.dat";

// "/a/b/v2" gives "v2"; a path with no slash is returned whole.
std::string lastComponent(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ImportDialog::ImportDialog(const ImportDialogParts& parts, std::string vendorFolder, std::string userFolder,
                           bool firstRun, brindle::classifier::ClassifierImpl& classifier)
    : _parts(parts),
      _vendorFolder(std::move(vendorFolder)),
      _userFolder(std::move(userFolder)),
      _firstRun(firstRun),
      _classifier(classifier) {}

std::int32_t ImportDialog::DoModal() {
    // A first start with nothing to import opens no window at all: it would only flash and close.
    if (_firstRun) {
        bool found = false;
        // If the scan throws, the guard reports it and found stays false, so the first run ends
        // with kIdCancel.
        guarded(_parts.reporter, "ImportDialog::_updateVersionList",
                [&] { found = !_findVersions().empty(); });
        if (!found) {
            return kIdCancel;
        }
    }
    ModalAttachment run(_parts.dialogs.createModal(kPage), *this, _host, kCaption);
    return run->runModal();
}

void ImportDialog::DoDataExchange(PageExchange& exchange) {
    // The list's option values are folder paths, so the selection is the folder to import from.
    exchange.selectValue(kList, _selectedVersion);
}

bool ImportDialog::onPageEvent(std::string_view elementId, PageEvent event) {
    using Handler = PageEventHandler<ImportDialog>;
    static constexpr Handler kEventMap[] = {
        {kImport, PageEvent::kClick, &ImportDialog::OnButtonImport, "ImportDialog::OnButtonImport"},
        {kCancel, PageEvent::kClick, &ImportDialog::_cancel, "ImportDialog::OnButtonCancel"},
        {kImportFile, PageEvent::kClick, &ImportDialog::OnButtonImportFile,
         "ImportDialog::OnButtonImportFile"},
        {kImportFileCancel, PageEvent::kClick, &ImportDialog::_cancel, "ImportDialog::OnButtonCancel"},
        {kList, PageEvent::kChange, &ImportDialog::_listChanged, "ImportDialog::OnSelectionChange"},
    };
    return dispatchPageEvent(*this, _parts.reporter, kEventMap, elementId, event);
}

void ImportDialog::OnDocumentComplete() {
    bool listed = false;
    // The list is filled before updateData(true), so the selection read back belongs to the new
    // options. The two separate guards let the second block run even if the scan fails.
    guarded(_parts.reporter, "ImportDialog::_updateVersionList", [&] { listed = _updateVersionList(); });
    guarded(_parts.reporter, "ImportDialog::OnDocumentComplete", [&] {
        _host->updateData(true);
        _enable();
    });
    // Only a first run closes on an empty list; otherwise the window stays with Import disabled.
    if (!listed && _firstRun) {
        _host->endModal(kIdCancel);
    }
}

std::vector<PageOption> ImportDialog::_findVersions() {
    std::vector<std::string> folders = _parts.folders.enumerate(_vendorFolder);
    // Sorting makes the list follow folder name order, not the order enumerate returns.
    std::sort(folders.begin(), folders.end());
    const brindle::yarrowspam::TrainingDataConverter converter;
    std::vector<PageOption> versions;
    for (const std::string& folder : folders) {
        // The user's own folder is skipped, because imports are written into it.
        if (folder == _userFolder) {
            continue;
        }
        const std::string good = folder + kGoodFile;
        const std::string spam = folder + kSpamFile;
        try {
            // A folder that lacks either file is skipped without a message.
            if (!_parts.exists.exists(good) || !_parts.exists.exists(spam)) {
                continue;
            }
            const brindle::yarrowspam::OldTrainingInfo info =
                converter.getOldTrainingInfo(_parts.loader.load(good), _parts.loader.load(spam));
            util::FixedStream<4096> text;
            // For example, folder "/vendor/v1" trained on 120 good and 30 spam is listed as "v1 -
            // trained on 120 good and 30 spam."
            text << lastComponent(folder) << " - trained on " << info.good << " good and " << info.spam
                 << " spam.";
            versions.push_back({folder, text.string()});
        } catch (const exceptions::Exception& e) {
            // On a first run invalid folders are dropped quietly; otherwise each one is reported,
            // and the scan goes on to the next folder.
            if (!_firstRun) {
                util::FixedStream<4096> text;
                text << "Invalid files where encountered while trying previous training compatability for "
                     << folder << ". Reason:\n\n"
                     << e.what()
                     << "\n\nThis version will not be added to the list of importable previous versions.";
                _parts.reporter.reportMessage(text.string());
            }
        }
    }
    return versions;
}

bool ImportDialog::_updateVersionList() {
    const std::vector<PageOption> versions = _findVersions();
    _host->setOptions(kList, versions);
    return !versions.empty();
}

void ImportDialog::_enable() {
    // Import stays disabled while nothing is selected.
    _host->setDisabled(kImport, _selectedVersion.empty());
}

void ImportDialog::_cancel() {
    _host->updateData(true);
    _host->endModal(0);
}

void ImportDialog::_listChanged() {
    _host->updateData(true);
    _enable();
}

void ImportDialog::OnButtonImport() {
    _host->updateData(true);
    // Checked again after reading the page, so an empty selection never reaches the loader.
    if (_selectedVersion.empty()) {
        return;
    }
    // When the question is declined, nothing is converted and the outcome below depends on
    // _imported as it already stands.
    if (_parts.question.ask(kQuestion, kQuestionCaption)) {
        guarded(_parts.reporter, "ImportDialog::OnButtonImport", kSource, 128, [&] {
            const brindle::yarrowspam::TrainingDataConverter converter;
            io::filesystem::Bytes training;
            const brindle::yarrowspam::OldTrainingInfo info =
                converter.convert(_parts.loader.load(_selectedVersion + kGoodFile),
                                  _parts.loader.load(_selectedVersion + kSpamFile), training);
            // The file is saved before the classifier is loaded, and a throw from either skips the
            // lines after it, so _imported is set only when both succeed.
            _parts.saver.save(_userFolder + kTrainingFile, training);
            _classifier.setTrainingData(training);
            _imported = true;
            _goodCount = info.good;
            _spamCount = info.spam;
        });
    }
    _reportOutcome(kImported);
    _host->endModal(kIdOk);
}

void ImportDialog::OnButtonImportFile() {
    FileDialogOptions options;
    options.defaultExtension = "dat";
    options.defaultName = "training";
    options.filter = kFileFilter;
    options.mustExist = true;
    const std::optional<std::string> path = _parts.dialogs.openFile(options);
    if (!path) {
        return;
    }
    guarded(_parts.reporter, "ImportDialog::OnButtonImportFile", kSource, 174, [&] {
        try {
            // A ClassifierException is caught here and reported with kNotConverted in front; any
            // other exception goes to the guard.
            const io::filesystem::Bytes training = _parts.loader.load(*path);
            // A file that is not training data must not cost the current training: it is read into a
            // classifier of its own first, and the application's is replaced only when that succeeded.
            brindle::classifier::ClassifierImpl probe;
            probe.setTrainingData(training);
            _parts.saver.save(_userFolder + kTrainingFile, training);
            _classifier.setTrainingData(training);
            _imported = true;
            // The counts are zeroed because a training file brings no good or spam totals here.
            _goodCount = 0;
            _spamCount = 0;
        } catch (const exceptions::ClassifierException& e) {
            _parts.reporter.reportError(std::string(kNotConverted) + e.what());
        }
    });
    // The outcome is reported and the window closes with kIdOk whether or not the import
    // succeeded.
    _reportOutcome(kFileImported);
    _host->endModal(kIdOk);
}

void ImportDialog::_reportOutcome(const char* success) {
    // _imported is set only by the two import paths, so this reports success only once one of them
    // has finished.
    if (_imported) {
        _parts.reporter.reportSuccess(success);
    } else {
        _parts.reporter.reportError(kNotImported);
    }
}
