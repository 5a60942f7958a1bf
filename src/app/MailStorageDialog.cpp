/*
 * Runs the Training Arena page. It lists the messages kept in the storage and lets the user sort,
 * select, train as good or spam, delete or open them, and add whole mailboxes. The ListControl
 * holds the rows; the dialog is the storage's observer from construction until DoModal ends, and
 * mail reported to onIncomingMail is appended as a row. Page events arrive through onPageEvent and
 * DoDataExchange reads the inputs; each handler changes the list or storage and then calls
 * _render, which rebuilds the status texts and pushes everything back to the page. The sort choice
 * goes back to the caller's variables when the window closes, and the destructor empties or clears
 * the storage.
 */
#include "app/MailStorageDialog.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "app/EmailDialog.h"
#include "app/LearningStateView.h"
#include "app/ModalAttachment.h"
#include "app/PageEventMap.h"
#include "app/ProgressDialog.h"
#include "app/SourceDialog.h"
#include "platform/message/MessageImpl.h"
#include "spamfilter/LearningState.h"
#include "spamfilter/Mail.h"
#include "spamfilter/MailDisplay.h"
#include "support/config/SettingsKeys.h"
#include "support/debug/Assertion.h"
#include "support/interaction/Guarded.h"

using brindle::yarrowspam::MailInfo;
using util::interaction::guarded;
namespace keys = util::config::keys::user;

namespace {

// Element ids on the page that this dialog reads, writes or receives events from.
constexpr std::string_view kList = "TA_LIST";
constexpr std::string_view kListRows = "TA_LIST_ROWS";
constexpr std::string_view kListInput = "TA_LIST_INPUT";
constexpr std::string_view kOpen = "TA_OPEN";
constexpr std::string_view kGood = "TA_GOOD";
constexpr std::string_view kSpam = "TA_SPAM";
constexpr std::string_view kDelete = "TA_DELETE";
constexpr std::string_view kRefresh = "TA_REFRESH";
constexpr std::string_view kDeleteOnClose = "TA_DELETE_ON_CLOSE";
constexpr std::string_view kHelp = "TA_HELP";
constexpr std::string_view kAddMail = "TA_ADD_MAIL";
constexpr std::string_view kAddAs = "TA_ADD_AS";
constexpr std::string_view kAddResult = "TA_ADD_RESULT";
constexpr std::string_view kLearningState = "TA_LEARNING_STATE";
constexpr std::string_view kSlider = "TA_SLIDER";
constexpr std::string_view kStatus0 = "TA_STATUS_0";
constexpr std::string_view kStatus1 = "TA_STATUS_1";
constexpr std::string_view kMenuOpen = "TA_MENU_OPEN";
constexpr std::string_view kMenuGood = "TA_MENU_GOOD";
constexpr std::string_view kMenuSpam = "TA_MENU_SPAM";
constexpr std::string_view kMenuDelete = "TA_MENU_DELETE";
constexpr std::string_view kMenuRecalculate = "TA_MENU_RECALCULATE";
constexpr std::string_view kMenuSource = "TA_MENU_SOURCE";
constexpr std::string_view kColumnPrefix = "TA_COL_";

// One arrow element per column, matching the eight of columns(); DoDataExchange fills them by
// position.
const char* const kArrowIds[] = {"TA_COL_0_ARROW", "TA_COL_1_ARROW", "TA_COL_2_ARROW", "TA_COL_3_ARROW",
                                 "TA_COL_4_ARROW", "TA_COL_5_ARROW", "TA_COL_6_ARROW", "TA_COL_7_ARROW"};

std::vector<ListControl::Column> columns() {
    using Type = ListControl::ColumnType;
    // The widths are percentages and add up to 100: 9+17+17+20+10+7+9+11.
    return {{"Trained as", 9, Type::kText}, {"From", 17, Type::kText},         {"To", 17, Type::kText},
            {"Subject", 20, Type::kText},   {"Date", 10, Type::kDate},         {"Size", 7, Type::kNumber},
            {"Spam %", 9, Type::kNumber},   {"Classified as", 11, Type::kText}};
}

bool parseNumber(std::string_view text, std::int64_t& number) {
    // The whole text must be the number: "12" passes, "12x" and "" fail, and so does "0_ARROW",
    // which keeps arrow ids from counting as header clicks.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t at = 0;
    while (at < text.size()) {
        // find gives npos when no space is left, cut to the size; runs of spaces yield no empty
        // words, so "click  5" gives "click" and "5".
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) {
            result.push_back(text.substr(at, end - at));
        }
        at = end + 1;
    }
    return result;
}

}  // namespace

// sortColumn and sortAscending are the caller's variables, bound by reference and written when the
// window closes; the list gets its columns and the dialog becomes the storage's observer before
// any window exists.
MailStorageDialog::MailStorageDialog(const MailStorageDialogParts& parts, std::int32_t& sortColumn,
                                     bool& sortAscending, std::string programFolder,
                                     std::int32_t trainedOnGood, std::int32_t trainedOnSpam,
                                     std::int32_t keepCount)
    : _parts(parts),
      _sortColumn(sortColumn),
      _sortAscending(sortAscending),
      _programFolder(std::move(programFolder)),
      _training(parts.storage, parts.classifier, trainedOnGood, trainedOnSpam),
      _keepCount(keepCount),
      _deleteOnClose(parts.configuration.getBool(keys::kDeleteTAClose)) {
    _list.setColumns(columns(), true);
    _parts.storage.setObserver(this);
}

MailStorageDialog::~MailStorageDialog() {
    // Only now: the owner saves the marks of the listed records into the history (saveHistory) after the
    // run and before the list goes.
    guarded(_parts.reporter, "MailStorageDialog::OnDestroy", [&] {
        _parts.storage.setObserver(nullptr);
        if (_deleteOnClose) {
            _parts.storage.removeAll();
        } else {
            _parts.storage.clear();
        }
    });
}

std::string MailStorageDialog::statusText(std::uint32_t total, std::uint32_t untrained,
                                          std::size_t selected) {
    // With two or more rows selected, the first status line shows only the selection count;
    // otherwise it shows the totals.
    if (selected >= 2) {
        return std::to_string(selected) + " messages are selected.";
    }
    return std::to_string(total) + (total == 1 ? " message, " : " messages, ") + std::to_string(untrained) +
           " untrained " + (untrained == 1 ? " message, " : " messages.");
}

std::string MailStorageDialog::trainedText(std::int32_t good, std::int32_t spam) {
    return "Trained on " + std::to_string(good) + " good and " + std::to_string(spam) + " spam messages.";
}

std::vector<std::string> MailStorageDialog::rowTexts(const MailInfo& info) const {
    using namespace brindle::yarrowspam;
    std::string trained;
    if (info.mark == MailInfo::kTrainedAsGood) {
        trained = "Good";
    } else if (info.mark == MailInfo::kTrainedAsSpam) {
        trained = "Spam";
    }
    // Sizes are in thousands of bytes and never below 1: 999 bytes shows "1 kB", 12500 shows "12
    // kB".
    const std::uint32_t kilobytes = std::max<std::uint32_t>(1, info.size / 1000);
    // Trained-as stays empty for unmarked mail; Classified-as says Spam only when the probability
    // is strictly above the cutoff, so a message exactly at it shows Good.
    return {trained,
            toDisplayNames(info.from),
            toDisplayNames(info.to),
            info.subject,
            info.date,
            std::to_string(kilobytes) + " kB",
            toWholeNumberText(info.probability * 100.0) + " %",
            _parts.cutoff.getCutoff() < info.probability ? "Spam" : "Good"};
}

void MailStorageDialog::DoModal(bool fromPage) {
    {
        // run holds the page window for this block only. OnInitDialog fills the list before
        // runModal; after it returns, the placement and the sort choice are saved while run still
        // exists.
        ModalAttachment run(_parts.dialogs.createWindow(
                                kPage, ModalAttachment::placementOf(_parts.trainingArenaRect), fromPage),
                            *this, _host, kCaption);
        guarded(_parts.reporter, "MailStorageDialog::OnInitDialog", [&] { OnInitDialog(); });
        run->runModal();
        guarded(_parts.reporter, "MailStorageDialog::OnDestroy", [&] {
            run.keepPlacementIn(_parts.trainingArenaRect);
            _updateSaveData();
        });
    }
    // Mail that arrives from now on is not listed.
    _parts.storage.setObserver(nullptr);
}

void MailStorageDialog::close() {
    // Without an open window there is nothing to end.
    if (_host != nullptr) {
        _host->endModal(0);
    }
}

void MailStorageDialog::_updateSaveData() {
    // Written back only if the list was sorted, so a session without sorting keeps the caller's
    // earlier choice.
    if (_list.sortColumn() >= 0) {
        _sortColumn = _list.sortColumn();
        _sortAscending = _list.sortAscending();
    }
}

void MailStorageDialog::OnInitDialog() {
    // The slider holds the cutoff position as text, as the page exchanges it.
    _slider = std::to_string(_parts.cutoff.getPosition());
    _refreshList();
}

void MailStorageDialog::OnDocumentComplete() {
    // Also after a reload: the page starts empty and gets everything again.
    guarded(_parts.reporter, "MailStorageDialog::OnDocumentComplete", [&] { _render(); });
}

void MailStorageDialog::_refreshList() {
    // A negative _keepCount asks for kKeepAll; any other value is passed on as is.
    _parts.storage.load(_keepCount < 0 ? brindle::yarrowspam::MailStorage::kKeepAll
                                       : static_cast<std::uint32_t>(_keepCount));
    _list.clear();
    for (const MailInfo& info : _parts.storage.getMailInfos()) {
        _list.addItem(rowTexts(info), info.id);
    }
    // The list keeps its sort across clear, so a refresh resorts; only the first load applies the
    // caller's saved column, if it is one of the list's columns.
    if (_list.sortColumn() < 0) {
        if (_sortColumn >= 0 && static_cast<std::size_t>(_sortColumn) < _list.columns().size()) {
            _list.sort(_sortColumn, _sortAscending);
        }
    } else {
        _list.resort();
    }
    _render();
}

void MailStorageDialog::_updateStatusBar() {
    const std::uint32_t total = _parts.storage.getCount();
    // Untrained is total minus marked: 40 messages with 25 marked gives 15.
    _status0 = statusText(total, total - _parts.storage.getMarkedCount(), _list.selectedCount());
    _status1 = trainedText(_training.trainedOnGood(), _training.trainedOnSpam());
    // Negative training counts are passed as 0, since LearningState takes unsigned counts.
    _learningState = LearningStateView::html(brindle::yarrowspam::LearningState(
        _parts.classifier, static_cast<std::uint32_t>(std::max(0, _training.trainedOnGood())),
        static_cast<std::uint32_t>(std::max(0, _training.trainedOnSpam()))));
}

void MailStorageDialog::_render() {
    // The status texts are rebuilt even without a window, so they are current when the page first
    // asks for them.
    _updateStatusBar();
    if (_host == nullptr) {
        return;
    }
    // Pushes the dialog's fields to the page through DoDataExchange, then enables the buttons for
    // the selection.
    _host->updateData(false);
    _selectionChanged();
}

void MailStorageDialog::_selectionChanged() {
    const std::size_t selected = _list.selectedCount();
    // Train and delete need a selection; Open needs exactly one row.
    _host->setDisabled(kDelete, selected == 0);
    _host->setDisabled(kGood, selected == 0);
    _host->setDisabled(kSpam, selected == 0);
    _host->setDisabled(kOpen, selected != 1);
}

void MailStorageDialog::DoDataExchange(PageExchange& exchange) {
    // From the page only the inputs are read; the rows come only from the list itself.
    if (exchange.fromPage()) {
        exchange.selectValue(kListInput, _listCommand);
        exchange.selectValue(kSlider, _slider);
        exchange.checkBox(kDeleteOnClose, _deleteOnClose);
        exchange.selectValue(kAddAs, _addAs);
        return;
    }
    // Only the visible rows go to the page, never the whole list.
    std::string rows = _list.visibleRowsHtml();
    exchange.innerHtml(kListRows, rows);
    exchange.innerText(kStatus0, _status0);
    exchange.innerText(kStatus1, _status1);
    exchange.innerHtml(kLearningState, _learningState);
    exchange.innerText(kAddResult, _addResult);
    exchange.selectValue(kSlider, _slider);
    exchange.checkBox(kDeleteOnClose, _deleteOnClose);
    for (std::size_t column = 0; column < std::size(kArrowIds); ++column) {
        // The sorted column shows its direction to the right of its name; the others nothing.
        std::string arrow;
        if (_list.sortColumn() == static_cast<std::int32_t>(column)) {
            arrow = _list.sortAscending() ? "\u25B2" : "\u25BC";
        }
        exchange.innerText(kArrowIds[column], arrow);
    }
}

bool MailStorageDialog::onPageEvent(std::string_view elementId, PageEvent event) {
    // Header clicks carry the column in the id, "TA_COL_3" for column 3; an arrow id such as
    // "TA_COL_3_ARROW" fails the number check and goes on to the table.
    if (event == PageEvent::kClick && elementId.starts_with(kColumnPrefix)) {
        std::int64_t column = 0;
        if (parseNumber(elementId.substr(kColumnPrefix.size()), column)) {
            guarded(_parts.reporter, "MailStorageDialog::OnColumnClick",
                    [&] { OnHeaderClicked(static_cast<std::int32_t>(column)); });
            return true;
        }
    }
    using Handler = PageEventHandler<MailStorageDialog>;
    using E = PageEvent;
    using D = MailStorageDialog;
    // Each entry binds an element and event to a handler, together with the name under which its
    // failures are reported.
    static constexpr Handler kEventMap[] = {
        {kListInput, E::kChange, &D::OnListCommand, "MailStorageDialog::OnListCommand"},
        {kOpen, E::kClick, &D::OnButtonOpen, "MailStorageDialog::OnBnClickedTaOpen"},
        {kGood, E::kClick, &D::OnButtonGood, "MailStorageDialog::OnBnClickedTaGood"},
        {kSpam, E::kClick, &D::OnButtonSpam, "MailStorageDialog::OnBnClickedTaSpam"},
        {kDelete, E::kClick, &D::OnButtonDelete, "MailStorageDialog::OnBnClickedTaDelete"},
        {kRefresh, E::kClick, &D::OnButtonRefresh, "MailStorageDialog::OnBnClickedTaRefresh"},
        {kHelp, E::kClick, &D::OnButtonHelp, "MailStorageDialog::OnBnClickedTaHelp"},
        {kAddMail, E::kClick, &D::OnButtonAddMail, "MailStorageDialog::OnBnClickedTaAddMail"},
        {kDeleteOnClose, E::kChange, &D::OnCheckDeleteOnClose,
         "MailStorageDialog::OnBnClickedTaDeleteOnClose"},
        {kSlider, E::kChange, &D::OnSliderMoved, "MailStorageDialog::OnHScroll"},
        {kMenuOpen, E::kClick, &D::OnMenuOpen, "MailStorageDialog::OnMenuOpen"},
        {kMenuSource, E::kClick, &D::OnMenuSource, "MailStorageDialog::OnMenuViewSource"},
        {kMenuGood, E::kClick, &D::OnMenuGood, "MailStorageDialog::OnMenuTrainAsGood"},
        {kMenuSpam, E::kClick, &D::OnMenuSpam, "MailStorageDialog::OnMenuTrainAsSpam"},
        {kMenuDelete, E::kClick, &D::OnMenuDelete, "MailStorageDialog::OnMenuDelete"},
        {kMenuRecalculate, E::kClick, &D::OnMenuRecalculate, "MailStorageDialog::OnMenuRecalculate"},
    };
    return dispatchPageEvent(*this, _parts.reporter, kEventMap, elementId, event);
}

// The list's page reports what the user did in it as one command text:
//   view FIRST COUNT      the rows FIRST.. are visible
//   click INDEX [c][s]    a click on a row, with Control and/or Shift
//   open INDEX            a double click on a row
//   menu INDEX            a right click on a row
//   key NAME              Delete, g, s, ctrl-a or Enter pressed in the list
void MailStorageDialog::OnListCommand() {
    // Reads the command text the page has just set.
    _host->updateData(true);
    const std::vector<std::string_view> parts = words(_listCommand);
    if (parts.empty()) {
        return;
    }
    const std::string_view verb = parts[0];
    std::int64_t index = -1;
    // index stays -1 unless the second word is a non-negative number; row is used only when
    // hasIndex holds.
    const bool hasIndex = parts.size() >= 2 && parseNumber(parts[1], index) && index >= 0;
    const auto row = static_cast<std::size_t>(index);
    // "view 500 50" shows rows 500 to 549; a negative or unreadable count is ignored.
    if (verb == "view" && hasIndex && parts.size() >= 3) {
        std::int64_t count = 0;
        if (parseNumber(parts[2], count) && count >= 0) {
            _list.setView(row, static_cast<std::size_t>(count));
            _render();
        }
    } else if (verb == "click" && hasIndex) {
        ListControl::Modifiers modifiers;
        if (parts.size() >= 3) {
            modifiers.control = parts[2].find('c') != std::string_view::npos;
            modifiers.shift = parts[2].find('s') != std::string_view::npos;
        }
        // ListControl::click ignores a row past the end, so no range check is needed here.
        _list.click(row, modifiers);
        _render();
    } else if (verb == "open" && hasIndex && row < _list.size()) {
        _viewEmail(row);
    } else if (verb == "menu" && hasIndex && row < _list.size()) {
        // The menu row is remembered for Open and Source, which are offered only when the right
        // click left exactly one row selected.
        _list.rightClick(row);
        _menuRow = row;
        const bool one = _list.selectedCount() == 1;
        _host->setDisabled(kMenuOpen, !one);
        _host->setDisabled(kMenuSource, !one);
        _render();
    } else if (verb == "key" && parts.size() >= 2) {
        const std::string_view key = parts[1];
        if (key == "Delete") {
            removeSelectedItems();
        } else if (key == "g" || key == "G") {
            trainSelection(false);
        } else if (key == "s" || key == "S") {
            trainSelection(true);
        } else if (key == "ctrl-a") {
            _list.selectAll();
            _render();
        } else if (key == "Enter") {
            OnButtonOpen();
        }
    }
}

void MailStorageDialog::_trainOnItem(std::size_t index, bool asSpam) {
    guarded(_parts.reporter, "MailStorageDialog::_trainOnItem",
            [&] { _training.train(_list.row(index).uid, asSpam); });
}

void MailStorageDialog::_recalculateItem(std::size_t index) {
    guarded(_parts.reporter, "MailStorageDialog::_recalculateItem", [&] {
        const std::int32_t uid = _list.row(index).uid;
        _list.updateItem(index, rowTexts(_training.recalculate(uid)), uid);
    });
}

void MailStorageDialog::trainSelection(bool asSpam) {
    const std::vector<std::size_t> selected = _list.selectedIndices();
    // Every selected row is trained before any is recalculated, so each new score is computed
    // after the whole selection was trained.
    for (const std::size_t index : selected) {
        _trainOnItem(index, asSpam);
    }
    for (const std::size_t index : selected) {
        _recalculateItem(index);
    }
    _render();
}

void MailStorageDialog::recalculate() {
    for (const std::size_t index : _list.selectedIndices()) {
        _recalculateItem(index);
    }
    _render();
}

void MailStorageDialog::removeSelectedItems() {
    const std::vector<std::size_t> selected = _list.selectedIndices();
    // From the highest index down, so each removal leaves the lower indices still to come in
    // place: with 1 and 3 selected, row 3 goes first and row 1 is still at 1.
    for (auto index = selected.rbegin(); index != selected.rend(); ++index) {
        guarded(_parts.reporter, "MailStorageDialog::_removeItem", [&] {
            const std::int32_t uid = _list.row(*index).uid;
            _parts.storage.remove(uid);
            _list.removeItem(*index, uid);
        });
    }
    _render();
}

void MailStorageDialog::_viewEmail(std::size_t index) {
    const std::int32_t uid = _list.row(index).uid;
    const MailInfo& info = _parts.storage.getMailInfo(uid);
    windows::com::message::MessageImpl message(_parts.storage.getMessageData(uid));
    EmailDialog dialog(_parts.dialogs, _parts.reporter, message, info.probability, _parts.emailRect);
    const std::int32_t result = dialog.DoModal();
    // The rows may have moved while the window was open (mail arrived, nothing else): find it again.
    const std::size_t at = _list.indexOf(uid);
    // When the id is no longer listed, the window's result is dropped.
    if (at < _list.size()) {
        switch (result) {
            case EmailDialog::kTrainAsSpam:
                _trainOnItem(at, true);
                _recalculateItem(at);
                break;
            case EmailDialog::kTrainAsGood:
                _trainOnItem(at, false);
                _recalculateItem(at);
                break;
            case EmailDialog::kNoDecision:
                break;
            default:
                DEBUG_ASSERT_DESCRIBED(false, "The e-mail window ended with an unknown result.");
                break;
        }
    }
    _render();
}

void MailStorageDialog::_viewSource(std::size_t index) {
    const io::filesystem::Bytes bytes = _parts.storage.getMessageData(_list.row(index).uid);
    // The raw bytes are handed to the source window as one string, byte for byte.
    SourceDialog dialog(_parts.dialogs, _parts.reporter,
                        std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    dialog.DoModal();
}

void MailStorageDialog::onIncomingMail(const MailInfo& info, const io::filesystem::Bytes&) {
    guarded(_parts.reporter, "MailStorageDialog::incoming", [&] {
        _list.addItem(rowTexts(info), info.id);
        // During a mailbox import the page is rendered once at the end instead of once per
        // message.
        if (!_adding) {
            _render();
        }
    });
}

void MailStorageDialog::OnButtonAddMail() {
    _host->updateData(true);
    const std::string trainAs = _addAs;
    FileDialogOptions options;
    options.filter = kMailboxFilter;
    options.mustExist = true;
    options.foldersToo = true;
    if (const std::optional<std::string> path = _parts.dialogs.openFile(options)) {
        addMailFrom(*path, trainAs);
    }
}

void MailStorageDialog::addMailFrom(const std::string& path, const std::string& trainAs) {
    using brindle::yarrowspam::MailboxReader;
    // Any other trainAs value adds the messages without training them.
    const bool train = trainAs == ArenaTraining::kGoodClass || trainAs == ArenaTraining::kSpamClass;
    const bool asSpam = trainAs == ArenaTraining::kSpamClass;
    // A message listed already with the same mark (the same mailbox added twice) is not trained again.
    std::unordered_map<std::string, std::int32_t> marks;
    // Maps the digest of each message already listed to its mark.
    for (const MailInfo& info : _parts.storage.getMailInfos()) {
        marks[info.digest] = info.mark;
    }
    MailboxReader::Result result;
    bool read = false;
    std::uint64_t added = 0;
    _adding = true;
    ProgressDialog progress(_parts.dialogs, kAddCaption);
    progress.run([&](ProgressDialog& window) {
        read = guarded(_parts.reporter, "MailStorageDialog::OnBnClickedTaAddMail", [&] {
            result = _parts.mailboxReader.read(
                path,
                [&](io::filesystem::Bytes&& bytes) {
                    const brindle::yarrowspam::Mail mail(false, std::move(bytes),
                                                         brindle::yarrowspam::Mail::kMaxWordLength);
                    const std::size_t rows = _list.size();
                    _parts.storage.store(mail);
                    // The list grows only through onIncomingMail, so comparing its size before and
                    // after store counts the messages that were listed.
                    added += _list.size() - rows;
                    if (!train || _list.size() == rows) {
                        return;  // an empty message is not kept
                    }
                    const std::size_t index = _list.size() - 1;
                    // operator[] gives 0 for a digest not seen yet, which matches neither trained
                    // mark.
                    std::int32_t& mark = marks[mail.getDigest()];
                    const std::int32_t wanted = asSpam ? MailInfo::kTrainedAsSpam : MailInfo::kTrainedAsGood;
                    // Already listed with this mark: only the new record's mark is set, and the
                    // filter is not trained again.
                    if (mark == wanted) {
                        _parts.storage.getMailInfo(_list.row(index).uid).mark = wanted;
                    } else {
                        _trainOnItem(index, asSpam);
                        _recalculateItem(index);
                    }
                    // Recorded at once, so the same message twice in one mailbox is also trained
                    // only once.
                    mark = wanted;
                },
                [&](const MailboxReader::Progress& done) {
                    // The share of bytes read, 0 when the total is 0; the window's answer is what
                    // the reader gets back.
                    const double share = done.bytesTotal == 0 ? 0.0
                                                              : static_cast<double>(done.bytesDone) /
                                                                    static_cast<double>(done.bytesTotal);
                    return window.update(std::to_string(done.messages) + " messages read from " + path,
                                         share);
                });
        });
    });
    _adding = false;
    // read is what guarded returned for the whole reading; when it is false, the count comes from
    // the messages listed before the failure.
    if (read) {
        _addResult = "Added " + std::to_string(result.progress.messages) + " messages from " + path + ".";
        if (result.progress.skipped != 0) {
            _addResult +=
                " " + std::to_string(result.progress.skipped) + " could not be read and were skipped.";
        }
        if (result.cancelled) {
            _addResult += " Cancelled: the rest was not added.";
        }
    } else {
        _addResult =
            "Added " + std::to_string(added) + " messages from " + path + " before the reading failed.";
    }
    _render();
}

void MailStorageDialog::OnButtonOpen() {
    if (_list.selectedCount() == 1) {
        _viewEmail(_list.selectedIndices().front());
    }
}

void MailStorageDialog::OnButtonGood() {
    trainSelection(false);
}

void MailStorageDialog::OnButtonSpam() {
    trainSelection(true);
}

void MailStorageDialog::OnButtonDelete() {
    removeSelectedItems();
}

void MailStorageDialog::OnButtonRefresh() {
    // The marks are saved into the history before the list is loaded again from storage.
    _parts.storage.saveHistory();
    _refreshList();
}

void MailStorageDialog::OnButtonHelp() {
    std::string folder = _programFolder;
    // Adds the slash only if it is missing, so "/opt/app" and "/opt/app/" give the same link.
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    _parts.shell.open("file://" + folder + kManual);
}

void MailStorageDialog::OnCheckDeleteOnClose() {
    _host->updateData(true);
    // Saved at once, like the slider position.
    _parts.configuration.setBool(keys::kDeleteTAClose, _deleteOnClose);
    _parts.configuration.save("");
}

void MailStorageDialog::OnSliderMoved() {
    _host->updateData(true);
    std::int64_t position = 0;
    // Only positions 1 to 7 are taken; other or unreadable values leave the cutoff unchanged.
    if (parseNumber(_slider, position) && position >= 1 && position <= 7) {
        _parts.cutoff.setPosition(static_cast<std::int32_t>(position));
        // Kept at once: a program that ends unexpectedly must not forget the user's choice.
        _parts.configuration.setInt(keys::kSpamSensitivity, static_cast<std::int32_t>(position));
        _parts.configuration.save("");
    }
}

void MailStorageDialog::OnHeaderClicked(std::int32_t column) {
    // Checked here because ListControl::sort asserts on a column outside the list.
    if (column < 0 || static_cast<std::size_t>(column) >= _list.columns().size()) {
        return;
    }
    _list.headerClicked(column);
    _render();
}

void MailStorageDialog::OnMenuOpen() {
    // _menuRow is used only while a single selection still stands and the row still exists.
    if (_list.selectedCount() == 1 && _menuRow < _list.size()) {
        _viewEmail(_menuRow);
    }
}

void MailStorageDialog::OnMenuSource() {
    if (_list.selectedCount() == 1 && _menuRow < _list.size()) {
        _viewSource(_menuRow);
    }
}

void MailStorageDialog::OnMenuGood() {
    trainSelection(false);
}

void MailStorageDialog::OnMenuSpam() {
    trainSelection(true);
}

void MailStorageDialog::OnMenuDelete() {
    removeSelectedItems();
}

void MailStorageDialog::OnMenuRecalculate() {
    recalculate();
}
