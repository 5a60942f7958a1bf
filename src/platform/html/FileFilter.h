#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace windows::html {

/// One entry of a file dialog's filter list: "Training files (*.dat)" with its patterns ("*.dat").
/// The list comes in the form "Name (*.dat)|*.dat|All Files (*.*)|*.*||": pairs of a name and its
/// patterns, patterns separated by ';'. "*.*" and "*" match every file; matching ignores case, as
/// users of these dialogs expect ("MAIL.DAT" is a .dat file).
struct FileFilter {
    std::string name;
    std::vector<std::string> patterns;

    bool matches(std::string_view fileName) const;

    /// The filters of a list; an empty or unreadable list gives one filter that matches every file.
    static std::vector<FileFilter> parse(std::string_view list);
};

}  // namespace windows::html
