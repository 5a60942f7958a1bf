#pragma once

#include <string>

namespace windows::registry {

/// A value read from the registry. Values are autostart entries (RegistryKeyImpl): a desktop entry's Exec
/// command is a string; a file of that name that is not such an entry is binary, which a caller asking for
/// a string is told.
class RegistryData {
  public:
    enum class Kind { kString = 0, kBinary = 1, kInvalid = 4 };

    static constexpr const char* kNotAString = "Tried to get registry string data from a non string type.";
    static constexpr const char* kInvalidToString =
        "Cannot convert registry data of the REGISTRY_DATA_INVALID type to a string.";

    RegistryData() = default;
    static RegistryData string(std::string text);
    static RegistryData binary();

    Kind kind() const { return _kind; }
    /// Raises exceptions::RegistryUnexpectedTypeException for a value that is not a string.
    const std::string& getString() const;

  private:
    Kind _kind = Kind::kInvalid;
    std::string _text;
};

}  // namespace windows::registry
