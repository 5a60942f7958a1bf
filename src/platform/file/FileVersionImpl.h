#pragma once

#include <optional>
#include <string>

#include "platform/file/DesktopEntry.h"

namespace windows::file {

/// The descriptive texts of an executable. Linux executables carry no version block; what describes an
/// installed program is its desktop entry (see DesktopEntryFinder), so that entry stands in for it:
/// "FileDescription" and "ProductName" are its Name, "Comments" its Comment, "ProductVersion" and
/// "FileVersion" its X-AppImage-Version, and any other name the key of that name. Holds the path and the
/// entry for its lifetime; any thread.
class FileVersionImpl {
  public:
    /// The texts of FileVersionException: kNoVersionText + path + "\nReason:", or kNoValueText + name +
    /// " on file " + path + "\nReason: ", then the system error text.
    static constexpr const char* kNoVersionText =
        "An error occured when trying to get the file version size for the file ";
    static constexpr const char* kNoValueText =
        "An error occured when trying to get the file version. Tried to get value ";

    /// Finds the entry. A file that cannot be examined, or that no desktop entry starts (ENODATA), raises
    /// FileVersionException.
    explicit FileVersionImpl(const std::string& path);
    virtual ~FileVersionImpl() = default;

    virtual std::string getFileDescription();
    virtual std::string getProductVersion();
    /// The text named `name`; a value the entry lacks raises FileVersionException (ENODATA).
    virtual std::string getValue(const std::string& name);

  private:
    std::string _path;
    std::optional<DesktopEntry> _entry;
};

}  // namespace windows::file
