#pragma once

#include <string>
#include <string_view>

#include "platform/registry/RegistryKeyImpl.h"

namespace windows::registry {

/// Writes the values of an open key: setString writes the desktop entry `<value name>.desktop` whose
/// Exec command is the data (in one step: a new file renamed over the old), deleteValue removes it. The
/// key is referenced, not owned.
class RegistryWriterImpl {
  public:
    static constexpr const char* kSetAccessDenied =
        "Error when setting a registry value, access is denied. Value: '";
    static constexpr const char* kSetFailed = "Error when setting a registry value. Value: '";
    static constexpr const char* kDeleteAccessDenied = "Error deleting the '";
    static constexpr const char* kDeleteAccessDeniedMiddle =
        "' registry value. Access is denied. The value is located under the : '";
    static constexpr const char* kDeleteNotFound =
        "Error when deleteing the registry value. The value did not exist. Entry: '";
    static constexpr const char* kDeleteFailed = "Error when deleteing a value. Entry: '";

    explicit RegistryWriterImpl(const RegistryKeyImpl& key) : _key(key) {}

    /// Raises the RegistryException kinds with "<text><entry file>'\n\n" and the system's error text.
    void setString(std::string_view valueName, std::string_view data);
    void deleteValue(std::string_view valueName);

    /// The desktop entry that setString writes.
    static std::string entryText(std::string_view valueName, std::string_view data);

  private:
    const RegistryKeyImpl& _key;
};

}  // namespace windows::registry
