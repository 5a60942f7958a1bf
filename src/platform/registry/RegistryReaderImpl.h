#pragma once

#include <string>
#include <string_view>

#include "platform/registry/RegistryData.h"
#include "platform/registry/RegistryKeyImpl.h"

namespace windows::registry {

/// Reads the values of an open key: a value is the desktop entry `<value name>.desktop` of the autostart
/// folder, and its data the entry's Exec command. An entry that is hidden (Hidden=true) or switched off
/// in the desktop's settings (X-GNOME-Autostart-enabled=false) starts nothing, as a value that is not
/// there; a file of that name without an Exec command in its [Desktop Entry] group is binary data.
/// The key is referenced, not owned.
class RegistryReaderImpl {
  public:
    static constexpr const char* kReadAccessDenied =
        "Error when reading a registry value, access is denied. Entry: '";
    static constexpr const char* kReadNotFound =
        "Error when reading a registry value, the value doesn't exist. Entry: '";
    static constexpr const char* kReadFailed = "Error when reading a registry value. Entry: '";
    /// Entries larger than this are not desktop entries of ours: binary.
    static constexpr std::size_t kMaxEntrySize = 64 * 1024;

    explicit RegistryReaderImpl(const RegistryKeyImpl& key) : _key(key) {}

    /// Raises the RegistryException kinds with "<text><entry file>'\n\n" and the system's error text.
    RegistryData read(std::string_view valueName) const;
    bool exists(std::string_view valueName) const;

    /// The data of a desktop entry's text, as read() gives it; nothing when it starts nothing.
    static bool parse(const std::string& text, RegistryData& data);

  private:
    const RegistryKeyImpl& _key;
};

}  // namespace windows::registry
