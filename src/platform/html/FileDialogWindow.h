#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/html/FileFilter.h"
#include "platform/html/PageHost.h"

namespace windows::html {

/// The program's own file dialog, a modal page (filedialog.html) over the main window's tab: lists a
/// folder (folders first, then the files the chosen filter matches; hidden entries on request), moves
/// up and into folders, takes a name, and on saving adds the default extension and asks before it
/// replaces a file. The folder listing happens here, behind the modal page's authenticated connection;
/// names reach the page only as escaped text. User-interface thread only.
class FileDialogWindow : public PageWindow {
  public:
    enum class Mode { kOpen, kSave };

    static constexpr const char* kPage = "/filedialog.html";
    /// At most this many entries are listed; a larger folder says how many it left out.
    static constexpr std::size_t kMaxEntries = 2000;

    static constexpr const char* kFolder = "FILE_DIALOG_FOLDER";
    static constexpr const char* kUp = "FILE_DIALOG_UP";
    static constexpr const char* kHome = "FILE_DIALOG_HOME";
    static constexpr const char* kList = "FILE_DIALOG_LIST";
    static constexpr const char* kEntryPrefix = "FILE_DIALOG_ENTRY_";
    static constexpr const char* kName = "FILE_DIALOG_NAME";
    static constexpr const char* kFilter = "FILE_DIALOG_FILTER";
    static constexpr const char* kHidden = "FILE_DIALOG_HIDDEN";
    static constexpr const char* kOk = "FILE_DIALOG_OK";
    static constexpr const char* kCancel = "FILE_DIALOG_CANCEL";
    static constexpr const char* kError = "FILE_DIALOG_ERROR";
    static constexpr const char* kConfirm = "FILE_DIALOG_CONFIRM";
    static constexpr const char* kConfirmText = "FILE_DIALOG_CONFIRM_TEXT";
    static constexpr const char* kReplace = "FILE_DIALOG_REPLACE";
    static constexpr const char* kKeep = "FILE_DIALOG_KEEP";

    static constexpr const char* kOpenCaption = "Open";
    static constexpr const char* kOpenButton = "Open";
    static constexpr const char* kSaveButton = "Save";
    static constexpr const char* kSaveCaption = "Save As";
    static constexpr const char* kNoSuchFile = "There is no file named \"%s\" in this folder.";
    static constexpr const char* kNoName = "Type a file name or choose a file.";
    static constexpr const char* kUnreadable = "This folder cannot be read: %s";
    static constexpr const char* kReplaceQuestion = "\"%s\" already exists. Do you want to replace it?";

    /// startFolder: where the listing begins (the home folder when empty).
    FileDialogWindow(ModalPageHost& host, Mode mode, FileDialogOptions options, std::string startFolder = {});
    ~FileDialogWindow() override;

    /// Runs the dialog; the chosen path, or nothing when cancelled.
    std::optional<std::string> run();

    void DoDataExchange(PageExchange& exchange) override;
    bool onPageEvent(std::string_view elementId, PageEvent event) override;
    void OnDocumentComplete() override;

    /// The shown folder's entries, in the listed order, for tests.
    struct Entry {
        std::string name;
        bool folder;
    };
    const std::vector<Entry>& entries() const { return _entries; }
    const std::string& folder() const { return _folder; }

  private:
    void _list(const std::string& folder);
    void _accept();
    void _finish(const std::string& path);
    void _show();

    ModalPageHost& _host;
    Mode _mode;
    FileDialogOptions _options;
    std::vector<FileFilter> _filters;
    std::string _folder;
    std::vector<Entry> _entries;
    std::size_t _leftOut = 0;
    std::string _name;
    std::int32_t _filterIndex = 0;
    bool _hidden = false;
    std::string _error;
    std::string _confirmText;
    std::string _listHtml;
    std::string _okLabel;
    std::string _pending;
    std::optional<std::string> _chosen;
};

}  // namespace windows::html
