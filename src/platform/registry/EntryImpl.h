#pragma once

#include <string>

#include "platform/registry/Entry.h"

namespace windows::registry {

/// One value of a key and the data it should hold (RegistryKeyImpl: a desktop entry of a folder). It holds
/// no open key: each create and remove opens the key, works and closes it again.
class EntryImpl : public Entry {
  public:
    EntryImpl(std::string keyFolder, std::string valueName, std::string valueData);

    /// Writes the value unless it already holds exactly the data (a missing key or value, or one that
    /// starts nothing, counts as different). A value that is not a string raises
    /// RegistryUnexpectedTypeException.
    void create() override;
    /// Deletes the value; a missing value or key does nothing.
    void remove() override;

    const std::string& keyFolder() const { return _keyFolder; }
    const std::string& valueName() const { return _valueName; }
    const std::string& valueData() const { return _valueData; }

  private:
    bool _holdsData() const;

    std::string _keyFolder;
    std::string _valueName;
    std::string _valueData;
};

}  // namespace windows::registry
