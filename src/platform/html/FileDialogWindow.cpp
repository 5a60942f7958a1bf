/*
 * Drives a file chooser page through a ModalPageHost. The constructor attaches to the host and
 * lists the start folder; run shows the page modally and returns the path that _finish stored.
 * onPageEvent first pulls the page's values into the fields with updateData(true), then changes
 * state by relisting or through _accept, and pushes everything back with _show. The button ids in
 * _listHtml carry each entry's index, so a click maps back to _entries by number, and the two are
 * only rebuilt together. Replacing an existing file takes two clicks, with _pending holding the
 * path until Replace or Keep.
 */
#include "platform/html/FileDialogWindow.h"

#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/html/EscapeHtml.h"

namespace windows::html {
namespace fs = std::filesystem;
namespace {

std::string format(const char* pattern, const std::string& value) {
    std::string text = pattern;
    // Only the first "%s" is replaced, and a value that itself contains "%s" is not expanded
    // again.
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) {
        text.replace(at, 2, value);
    }
    return text;
}

std::string lower(std::string text) {
    // g_ascii_tolower folds only ASCII letters, so the sort ignores case for those and compares
    // other bytes by value. The unsigned char parameter avoids negative values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(g_ascii_tolower(static_cast<gchar>(c))); });
    return text;
}

/// Names on Linux are bytes; the page shows them as UTF-8 with stand-ins for what is not.
std::string displayName(const std::string& name) {
    // The length is passed, so the whole name is converted even if it holds a NUL byte.
    gchar* valid = g_utf8_make_valid(name.c_str(), static_cast<gssize>(name.size()));
    std::string result(valid);
    g_free(valid);
    return result;
}

}  // namespace

// _filters reads the member _options, which is declared, and so initialised, before it. parse
// never returns an empty list, and _list's clamp relies on that.
FileDialogWindow::FileDialogWindow(ModalPageHost& host, Mode mode, FileDialogOptions options,
                                   std::string startFolder)
    : _host(host), _mode(mode), _options(std::move(options)), _filters(FileFilter::parse(_options.filter)) {
    _name = _options.defaultName;
    _okLabel = _mode == Mode::kOpen ? kOpenButton : kSaveButton;
    // The window is attached and listed before any page exists; the values reach the page when it
    // loads, through OnDocumentComplete.
    _host.attach(*this, 0);
    _list(startFolder.empty() ? std::string(g_get_home_dir()) : startFolder);
}

FileDialogWindow::~FileDialogWindow() {
    _host.detach();
}

std::optional<std::string> FileDialogWindow::run() {
    // The result is cleared so that a second run does not return the previous choice. Only _finish
    // ends the modal loop with 1; Cancel, Escape, the close box and a closed tab end it with 0.
    _chosen.reset();
    _host.setCaption(_mode == Mode::kOpen ? kOpenCaption : kSaveCaption);
    if (_host.runModal() != 1) {
        return std::nullopt;
    }
    return _chosen;
}

void FileDialogWindow::DoDataExchange(PageExchange& exchange) {
    // Called through the host's updateData: true takes the page's values into these fields, and
    // false sends them to the page.
    exchange.innerText(kFolder, _folder);
    exchange.innerHtml(kList, _listHtml);
    exchange.selectValue(kName, _name);
    exchange.selectIndex(kFilter, _filterIndex);
    exchange.checkBox(kHidden, _hidden);
    exchange.innerText(kError, _error);
    exchange.innerText(kConfirmText, _confirmText);
    exchange.innerText(kOk, _okLabel);
}

void FileDialogWindow::OnDocumentComplete() {
    std::vector<PageOption> options;
    // Each option's value is the filter's index as text, the same index that selectIndex exchanges
    // into _filterIndex.
    for (std::size_t i = 0; i < _filters.size(); ++i) {
        options.push_back({std::to_string(i), _filters[i].name});
    }
    _host.setOptions(kFilter, options);
    _show();
}

void FileDialogWindow::_show() {
    // The values first: once the confirmation shows or goes, the page already holds them (each change
    // reaches the page as a message of its own).
    _host.updateData(false);
    _host.setVisible(kConfirm, !_pending.empty());
}

void FileDialogWindow::_list(const std::string& folder) {
    std::error_code error;
    // weakly_canonical resolves "." and ".." and the links of the existing part, e.g.
    // "/home/a/../b" becomes "/home/b". When that fails, the path is kept as given.
    fs::path path = fs::weakly_canonical(fs::path(folder), error);
    if (error) {
        path = fs::path(folder);
    }
    std::vector<Entry> entries;
    _leftOut = 0;
    fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, error);
    if (error) {
        // _folder, _entries and _listHtml keep their previous values, and only the error text
        // changes.
        _error = format(kUnreadable, error.message());
        return;  // the folder shown stays the last readable one
    }
    // Clamping keeps an index coming from the page inside the list: with two filters, 7 becomes 1
    // and -1 becomes 0.
    const FileFilter& filter = _filters[static_cast<std::size_t>(
        std::clamp<std::int32_t>(_filterIndex, 0, static_cast<std::int32_t>(_filters.size()) - 1))];
    for (; it != fs::directory_iterator(); it.increment(error)) {
        // An error while reading further stops the listing with the entries read so far and shows
        // no message.
        if (error) {
            break;
        }
        const std::string name = it->path().filename().string();
        // A leading dot marks an entry as hidden.
        if (!_hidden && !name.empty() && name.front() == '.') {
            continue;
        }
        std::error_code typeError;
        // is_directory follows links, so a link to a folder is listed as a folder. An entry whose
        // type cannot be read counts as a file and must match the filter.
        const bool isFolder = it->is_directory(typeError);
        if (!isFolder && !filter.matches(name)) {
            continue;
        }
        entries.push_back({name, isFolder});
    }
    // Folders come first, then every group is ordered by name without regard to ASCII case.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.folder != b.folder) {
            return a.folder;
        }
        return lower(a.name) < lower(b.name);
    });
    // The cut happens after sorting, so the first 2000 in listed order stay; with 2500 entries,
    // 500 are counted as left out.
    if (entries.size() > kMaxEntries) {
        _leftOut = entries.size() - kMaxEntries;
        entries.resize(kMaxEntries);
    }
    // The shown folder changes only once its listing has been read.
    _folder = path.string();
    _entries = std::move(entries);
    _error.clear();
    _listHtml.clear();
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        const Entry& entry = _entries[i];
        _listHtml += "<li><button type=\"button\" class=\"file-entry ";
        _listHtml += entry.folder ? "file-folder" : "file-file";
        // The id suffix is the entry's index in _entries, e.g. FILE_DIALOG_ENTRY_3, which
        // onPageEvent turns back into the entry.
        _listHtml += "\" id=\"" + std::string(kEntryPrefix) + std::to_string(i) + "\">";
        // Names are made valid UTF-8 and then escaped, so no name can add markup; folders get a
        // trailing "/".
        _listHtml += escapeHtml(displayName(entry.name)) + (entry.folder ? "/" : "");
        _listHtml += "</button></li>";
    }
    if (_leftOut != 0) {
        _listHtml += "<li class=\"file-more\">" + std::to_string(_leftOut) + " more not shown</li>";
    }
}

bool FileDialogWindow::onPageEvent(std::string_view elementId, PageEvent event) {
    const std::string_view prefix = kEntryPrefix;
    if (elementId.substr(0, prefix.size()) == prefix && event == PageEvent::kClick) {
        const std::string number(elementId.substr(prefix.size()));
        const std::size_t index = std::strtoul(number.c_str(), nullptr, 10);
        // An index beyond the current list, such as one from a list already replaced, is not
        // handled.
        if (index >= _entries.size()) {
            return false;
        }
        // Reading the page first keeps the typed name, filter and hidden box current before the
        // window is relisted and written back.
        _host.updateData(true);
        // A copy, because _list replaces _entries and a reference would dangle.
        const Entry entry = _entries[index];
        if (entry.folder) {
            _list((fs::path(_folder) / entry.name).string());
        } else {
            _name = entry.name;
            _error.clear();
        }
        _show();
        return true;
    }
    if (event == PageEvent::kClick && (elementId == kUp || elementId == kHome)) {
        _host.updateData(true);
        // parent_path of "/" is "/", so Up at the root lists the root again.
        _list(elementId == kUp ? fs::path(_folder).parent_path().string() : std::string(g_get_home_dir()));
        _show();
        return true;
    }
    if (event == PageEvent::kChange && (elementId == kFilter || elementId == kHidden)) {
        // The new filter index or hidden setting is read here, before the same folder is listed
        // again.
        _host.updateData(true);
        _list(_folder);
        _show();
        return true;
    }
    // The remaining controls only react to clicks.
    if (event != PageEvent::kClick) {
        return false;
    }
    if (elementId == kOk) {
        _host.updateData(true);
        _accept();
        return true;
    }
    if (elementId == kCancel) {
        _host.endModal(0);
        return true;
    }
    // Replace acts only while a path is waiting for confirmation.
    if (elementId == kReplace && !_pending.empty()) {
        _finish(_pending);
        return true;
    }
    if (elementId == kKeep) {
        // Keep drops the waiting path and hides the question, leaving the name for editing.
        _pending.clear();
        _confirmText.clear();
        _show();
        return true;
    }
    return false;
}

void FileDialogWindow::_accept() {
    std::string name = _name;
    // Only spaces are trimmed. For an all-space name, find_first_not_of gives npos, which erases
    // everything, and the empty name is reported.
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    if (name.empty()) {
        _error = kNoName;
        _show();
        return;
    }
    // "~" and "~/x" are taken relative to the home folder; "~user" is not expanded.
    if (name == "~" || name.rfind("~/", 0) == 0) {
        name = std::string(g_get_home_dir()) + name.substr(1);
    }
    // An absolute name is used as typed; any other name is relative to the shown folder.
    fs::path path = fs::path(name).is_absolute() ? fs::path(name) : fs::path(_folder) / name;
    std::error_code error;
    if (_mode == Mode::kOpen && _options.foldersToo && fs::is_directory(path, error)) {
        // lexically_normal removes "." and ".." without touching the disk, e.g. "/a/x/../b"
        // becomes "/a/b".
        _finish(path.lexically_normal().string());
        return;
    }
    if (fs::is_directory(path, error)) {
        _name.clear();
        _list(path.string());  // a folder typed into the name box is entered, as in every file dialog
        _show();
        return;
    }
    // The extension is added only when there is none: with "txt", "report" becomes "report.txt"
    // while "report.csv" stays.
    if (_mode == Mode::kSave && !_options.defaultExtension.empty() && !path.has_extension()) {
        path += "." + _options.defaultExtension;
    }
    // Existence is checked after the extension is added, so the question concerns the file that
    // will actually be written.
    const bool exists = fs::exists(path, error);
    if (_mode == Mode::kOpen && _options.mustExist && !exists) {
        _error = format(kNoSuchFile, displayName(path.filename().string()));
        _show();
        return;
    }
    // Without confirmOverwrite, or for a new file, saving finishes at once; opening without
    // mustExist returns even a name that does not exist.
    if (_mode == Mode::kSave && _options.confirmOverwrite && exists) {
        _pending = path.string();
        _confirmText = format(kReplaceQuestion, displayName(path.filename().string()));
        _error.clear();
        _show();
        return;
    }
    _finish(path.string());
}

void FileDialogWindow::_finish(const std::string& path) {
    _chosen = path;
    _pending.clear();
    // Ending with 1 is what makes run return _chosen.
    _host.endModal(1);
}

}  // namespace windows::html
