#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/config/Config.h"
#include "support/io/LoadFile.h"
#include "support/io/SaveFile.h"
#include "support/xml/Document.h"

namespace util::config {

/// The settings store over an XML document: one root element (its name is never looked at) with one
/// child element per setting, named after the key, holding the value as text. New keys are appended
/// as the root's last child. Keys that are not element names (see windows::com::xml::isElementName)
/// are never defined and cannot be set.
///
/// Files are read and written whole through the loader and saver given at construction (plain for the
/// user configuration, enciphering for the application configuration); both are referenced, not owned.
/// A save serialises the whole document first and hands it to the saver in one call, which replaces
/// the file without leaving a half-written one.
///
/// XML failures of an operation are raised as exceptions::XMLConfigException: the operation's prefix
/// (constants below) followed by the wrapper's text. Loader and saver failures pass unchanged.
class XMLConfigImpl : public Config {
  public:
    /// Constructor modes.
    static constexpr int kSourceIsPath = 0;
    static constexpr int kSourceIsText = 1;

    static constexpr std::string_view kLoadFromTextPrefix =
        "An XML config exception occured when building xml from a string.\n";
    static constexpr std::string_view kLoadFromFilePrefix =
        "An XML config exception occured when building xml from file.\n";
    static constexpr std::string_view kGetTextPrefix =
        "An XML config exception occured when getting the xml data out of the config file.\n";
    static constexpr std::string_view kIsDefinedPrefix =
        "An XML config exception occured when checking if a key was defined.\n";
    static constexpr std::string_view kSizePrefix =
        "An XML config exception occured when getting the size of the config.\n";
    static constexpr std::string_view kRootPrefix =
        "An XML config exception occured when getting the root node.\n";
    /// Added to the load-from-file prefix by reload and to the save prefix by save("") when the
    /// configuration was built from text.
    static constexpr std::string_view kNoFile = "The configuration was built from text and has no file.";

    static std::string keyLookupPrefix(std::string_view key);
    static std::string valueReadPrefix(std::string_view key);
    static std::string valueWritePrefix(std::string_view key, std::string_view value);
    static std::string removePrefix(std::string_view key);
    static std::string savePrefix(std::string_view path);

    /// Loads `source` as a file path (kSourceIsPath) or as XML text (kSourceIsText); load failures
    /// pass to the caller. Any other mode raises the assertion "false" and leaves the document empty.
    /// The state is kUnchanged afterwards.
    XMLConfigImpl(const std::string& source, int mode, io::filesystem::LoadFile& loader,
                  io::filesystem::SaveFile& saver);
    /// Does not save.
    ~XMLConfigImpl() override = default;
    XMLConfigImpl(const XMLConfigImpl&) = delete;
    XMLConfigImpl& operator=(const XMLConfigImpl&) = delete;

    void loadFromText(std::string_view text) override;
    void loadFromFile(const std::string& path) override;
    void reload() override;
    void save(const std::string& path) override;

    std::int32_t getInt(std::string_view key) const override;
    std::uint32_t getUnsigned(std::string_view key) const override;
    std::int64_t getInt64(std::string_view key) const override;
    bool getBool(std::string_view key) const override;
    std::string getString(std::string_view key) const override;
    bool isDefined(std::string_view key) const override;

    void setBool(std::string_view key, bool value) override;
    void setInt64(std::string_view key, std::int64_t value) override;
    void setUnsigned(std::string_view key, std::uint32_t value) override;
    void setInt(std::string_view key, std::int32_t value) override;
    void setString(std::string_view key, std::string_view value) override;

    void unsupportedFirst() override;
    void remove(std::string_view key) override;
    void unsupportedSecond() override;

    std::size_t size() const override;
    std::string getText() const override;
    int getState() const override { return _state; }

  private:
    /// The first setting with the key (assertion "nodeList.getLength() == 1" when there are several).
    std::optional<windows::com::xml::Node> _find(std::string_view key) const;
    /// The root element (assertion "nodeList.getLength() == 1" unless there is exactly one).
    windows::com::xml::Node _root() const;
    std::string _read(const windows::com::xml::Node& node, std::string_view key) const;
    void _write(std::string_view key, std::string_view value);
    void _load(std::string_view text, std::string_view prefix);
    void _changed();

    io::filesystem::LoadFile& _loader;
    io::filesystem::SaveFile& _saver;
    windows::com::xml::Document _document;
    std::string _currentPath;
    int _state = kUnchanged;
};

}  // namespace util::config
