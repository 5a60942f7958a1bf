#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace windows::registry {

/// An open registry key. The key that the program uses, the current user's Run key, is the XDG autostart
/// folder, and its values are the desktop entries in it (`<value name>.desktop`). The folder is opened on
/// construction and closed on destruction; its full name in messages is the folder's path, and a value's
/// is the entry file's path. User-interface thread only.
class RegistryKeyImpl {
  public:
    /// The access rights asked for.
    static constexpr std::uint32_t kKeyRead = 0x20019;
    static constexpr std::uint32_t kKeyWrite = 0x20006;
    /// Modes: open an existing key only, or create it (and the folders above it) when missing.
    static constexpr int kOpenExisting = 0;
    static constexpr int kOpenOrCreate = 1;

    static constexpr const char* kOpenAccessDenied =
        "Error when opening a registry key, access is denied. Key: '";
    static constexpr const char* kOpenNotFound =
        "Error when opening a registry key, the key doesn't exist. Key: '";
    static constexpr const char* kOpenFailed = "Error when opening a registry key. Key: '";
    static constexpr const char* kCreateAccessDenied =
        "Error when creating a registry key, access is denied. Key: '";
    static constexpr const char* kCreateFailed = "Error when creating a registry key. Key: '";

    /// folder: an absolute path (any other counts as missing). Raises the RegistryException kinds with
    /// "<text><folder>'.\n\n" and the system's error text; any mode but the two above fails the
    /// assertion "false" and opens nothing.
    RegistryKeyImpl(std::string folder, std::uint32_t access, int mode);
    ~RegistryKeyImpl();
    RegistryKeyImpl(const RegistryKeyImpl&) = delete;
    RegistryKeyImpl& operator=(const RegistryKeyImpl&) = delete;

    /// The open folder's descriptor.
    int handle() const { return _handle; }
    const std::string& fullName() const { return _folder; }
    /// The entry file of a value: "<value name>.desktop", and its whole path.
    static std::string valueFile(std::string_view valueName);
    std::string valuePath(std::string_view valueName) const;

  private:
    void _create();
    void _open(std::uint32_t access);

    std::string _folder;
    int _handle = -1;
};

}  // namespace windows::registry
