#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/ArenaTraining.h"
#include "app/ListControl.h"
#include "app/WindowRect.h"
#include "classifier/ClassifierImpl.h"
#include "platform/html/PageHost.h"
#include "platform/shell/ShellExecute.h"
#include "spamfilter/IncomingMailObserver.h"
#include "spamfilter/MailStorage.h"
#include "spamfilter/MailboxReader.h"
#include "spamfilter/SpamCutoff.h"
#include "support/config/Config.h"
#include "support/interaction/ExceptionReporter.h"

/// What the Training Arena works with, all owned by the main window's owner and outliving the window.
struct MailStorageDialogParts {
    util::interaction::ExceptionReporter& reporter;
    brindle::yarrowspam::MailStorage& storage;
    brindle::classifier::ClassifierImpl& classifier;
    util::config::Config& configuration;
    WindowRect& trainingArenaRect;
    WindowRect& emailRect;
    brindle::yarrowspam::SpamCutoff& cutoff;
    PageDialogs& dialogs;
    /// Opens the manual (Help).
    windows::shell::ShellExecute& shell;
    /// Reads the mail that "Add mail from a folder or mailbox..." copies in.
    brindle::yarrowspam::MailboxReader& mailboxReader;
};

/// The Training Arena (a modal page window on "trainingarena.html" in a browser window of its own):
/// lists the messages of the Training Arena store, trains and untrains the classifier as the user marks
/// them good or spam, recalculates, deletes, opens a message (EmailDialog) or its source (SourceDialog)
/// and moves the spam cutoff. While open it is the store's observer, so mail that arrives appears at
/// once as a new row.
///
/// The owner runs DoModal and reads trainingChanged() and the two counts afterwards; the rectangle and
/// the sort column and direction are written through the references. Every handler reports its failures
/// and leaves the window usable. User-interface thread only.
class MailStorageDialog : public PageWindow, public brindle::yarrowspam::IncomingMailObserver {
  public:
    static constexpr const char* kPage = "/trainingarena.html";
    static constexpr const char* kCaption = "Training Arena";
    static constexpr const char* kManual = "manual.html";
    static constexpr const char* kAddCaption = "Add mail from a folder or mailbox";
    static constexpr const char* kMailboxFilter = "All Files (*.*)|*.*||";

    /// keepCount: how many of the newest messages the store keeps (-1: all). sortColumn/sortAscending:
    /// the saved sort, written back when the window closes after a sort.
    MailStorageDialog(const MailStorageDialogParts& parts, std::int32_t& sortColumn, bool& sortAscending,
                      std::string programFolder, std::int32_t trainedOnGood, std::int32_t trainedOnSpam,
                      std::int32_t keepCount);
    ~MailStorageDialog() override;
    MailStorageDialog(const MailStorageDialog&) = delete;
    MailStorageDialog& operator=(const MailStorageDialog&) = delete;

    /// Shows the window until the user closes it; `fromPage`: opened by a click in a page (else from
    /// the tray or a hotkey). Then writes the window's state back and stops observing the store. The
    /// destructor empties the store's list (deleting the messages when "Remove all e-mails ..." is
    /// ticked), so that the owner can save the marks of the listed records first.
    void DoModal(bool fromPage);
    /// Ends the modal run as the close box does (the main window closes it at shutdown).
    void close();

    bool trainingChanged() const { return _training.changed(); }
    std::int32_t trainedOnGood() const { return _training.trainedOnGood(); }
    std::int32_t trainedOnSpam() const { return _training.trainedOnSpam(); }

    /// The status bar's first part: the counts, or how many rows are selected when two or more are.
    static std::string statusText(std::uint32_t total, std::uint32_t untrained, std::size_t selected);
    /// The status bar's second part.
    static std::string trainedText(std::int32_t good, std::int32_t spam);
    /// The eight column texts of a record.
    std::vector<std::string> rowTexts(const brindle::yarrowspam::MailInfo& info) const;
    /// The list as the window holds it (tests and the benchmark look at it).
    ListControl& list() { return _list; }

    /// Training: the selected rows as good or spam, then their probabilities recalculated.
    void trainSelection(bool asSpam);
    void removeSelectedItems();
    void recalculate();
    /// Copies the messages of a message file, an mbox file or a Maildir folder into the store (they
    /// appear as rows), trained as good or spam when `trainAs` is "good" or "spam"; a progress window
    /// can cancel it. The outcome goes to the line under the button.
    void addMailFrom(const std::string& path, const std::string& trainAs);
    /// The line under the "Add mail" button after the last addition.
    const std::string& addResult() const { return _addResult; }

    // PageWindow.
    void DoDataExchange(PageExchange& exchange) override;
    bool onPageEvent(std::string_view elementId, PageEvent event) override;
    void OnDocumentComplete() override;

    // IncomingMailObserver.
    void onIncomingMail(const brindle::yarrowspam::MailInfo& info,
                        const io::filesystem::Bytes& bytes) override;

  private:
    void OnInitDialog();
    void _refreshList();
    void _updateStatusBar();
    void _selectionChanged();
    void _render();
    void _trainOnItem(std::size_t index, bool asSpam);
    void _recalculateItem(std::size_t index);
    void _viewEmail(std::size_t index);
    void _viewSource(std::size_t index);
    void _updateSaveData();

    void OnListCommand();
    void OnButtonOpen();
    void OnButtonGood();
    void OnButtonSpam();
    void OnButtonDelete();
    void OnButtonRefresh();
    void OnButtonHelp();
    void OnButtonAddMail();
    void OnCheckDeleteOnClose();
    void OnSliderMoved();
    void OnHeaderClicked(std::int32_t column);
    void OnMenuOpen();
    void OnMenuSource();
    void OnMenuGood();
    void OnMenuSpam();
    void OnMenuDelete();
    void OnMenuRecalculate();

    MailStorageDialogParts _parts;
    std::int32_t& _sortColumn;
    bool& _sortAscending;
    std::string _programFolder;
    ArenaTraining _training;
    std::int32_t _keepCount;
    bool _deleteOnClose = false;
    ListControl _list;
    ModalPageHost* _host = nullptr;
    /// The row a context menu was opened on.
    std::size_t _menuRow = 0;
    // Page values.
    std::string _listCommand;
    std::string _slider;
    std::string _status0;
    std::string _status1;
    std::string _learningState;
    std::string _addAs;
    std::string _addResult;
    /// While mail is added, arriving rows are not drawn one by one.
    bool _adding = false;
};
