#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/observer/Observable.h"

namespace util::config {

/// Typed access to a flat set of named settings kept in a document and written to a file on request.
///
/// Values are text in the document; the accessors convert. A key that is not there raises
/// KeyDoesNotExistException: no code supplies defaults, the template files do. Number and boolean
/// texts that do not convert raise exceptions::NumberFormatException. Loading from text, every value
/// change, every removal and every save notify the observers; nothing saves by itself.
/// Used on the main thread only.
class Config : public util::observer::Observable {
  public:
    /// getState values.
    static constexpr int kUnchanged = 0;  ///< nothing happened since construction
    static constexpr int kChanged = 1;    ///< a value was set or removed, or text was loaded
    static constexpr int kSaved = 2;      ///< saved since the last change

    ~Config() override = default;

    /// Replaces the settings by the parsed text; on failure nothing changes.
    virtual void loadFromText(std::string_view text) = 0;
    /// Reads the whole file with the configuration's loader, loads its text and remembers the path.
    virtual void loadFromFile(const std::string& path) = 0;
    /// loadFromFile of the path last loaded.
    virtual void reload() = 0;
    /// Writes the document with the configuration's saver to `path`, or to the path last loaded when
    /// `path` is empty. Saving elsewhere does not change the path last loaded. On failure nothing in
    /// memory changes and the saver's exception passes.
    virtual void save(const std::string& path) = 0;

    virtual std::int32_t getInt(std::string_view key) const = 0;
    virtual std::uint32_t getUnsigned(std::string_view key) const = 0;
    virtual std::int64_t getInt64(std::string_view key) const = 0;
    /// "TRUE", "true", "1" are true; "FALSE", "false", "0" are false.
    virtual bool getBool(std::string_view key) const = 0;
    virtual std::string getString(std::string_view key) const = 0;
    /// True when exactly one setting has the key.
    virtual bool isDefined(std::string_view key) const = 0;

    /// Stores "1" or "0".
    virtual void setBool(std::string_view key, bool value) = 0;
    virtual void setInt64(std::string_view key, std::int64_t value) = 0;
    virtual void setUnsigned(std::string_view key, std::uint32_t value) = 0;
    virtual void setInt(std::string_view key, std::int32_t value) = 0;
    /// Setting a key to the text it has changes nothing; an undefined key is appended as the last setting.
    virtual void setString(std::string_view key, std::string_view value) = 0;

    /// Placeholder without behaviour: calling it is a programming error (assertion "false").
    virtual void unsupportedFirst() = 0;
    /// Removes the setting when it is defined; otherwise changes nothing.
    virtual void remove(std::string_view key) = 0;
    /// Placeholder without behaviour: calling it is a programming error (assertion "false").
    virtual void unsupportedSecond() = 0;

    /// The number of settings.
    virtual std::size_t size() const = 0;
    /// The text save writes.
    virtual std::string getText() const = 0;
    virtual int getState() const = 0;
};

}  // namespace util::config
