#include "support/config/XMLConfigImpl.h"

#include <limits>

#include "support/config/KeyDoesNotExistException.h"
#include "support/config/NumberText.h"
#include "support/debug/Assertion.h"
#include "support/exceptions/Exceptions.h"
#include "support/xml/XmlText.h"

namespace util::config {

using windows::com::xml::Node;
using windows::com::xml::NodeList;

namespace {

std::string prefixed(std::string_view prefix, const exceptions::Exception& cause) {
    return std::string(prefix) + cause.what();
}

}  // namespace

std::string XMLConfigImpl::keyLookupPrefix(std::string_view key) {
    return "An XML config exception occured when getting a key node: " + std::string(key) +
           " with the text.\n";
}

std::string XMLConfigImpl::valueReadPrefix(std::string_view key) {
    return "An XML config exception occured when getting the value of a key: " + std::string(key) + "\n";
}

std::string XMLConfigImpl::valueWritePrefix(std::string_view key, std::string_view value) {
    return "An XML config exception occured when setting the value of a key: " + std::string(key) +
           " with the text: " + windows::com::xml::escapeInvalidCharacters(value) + ".\n";
}

std::string XMLConfigImpl::removePrefix(std::string_view key) {
    return "An XML config exception occured when trying to remove a key: " + std::string(key) + ".\n";
}

std::string XMLConfigImpl::savePrefix(std::string_view path) {
    return "An XML config exception occured when saving the config to file: " + std::string(path) + ".\n";
}

XMLConfigImpl::XMLConfigImpl(const std::string& source, int mode, io::filesystem::LoadFile& loader,
                             io::filesystem::SaveFile& saver)
    : _loader(loader), _saver(saver) {
    if (mode == kSourceIsPath) {
        loadFromFile(source);
    } else if (mode == kSourceIsText) {
        loadFromText(source);
    } else {
        // The document stays empty; size() is then 0 and later root lookups fail with kRootPrefix.
        DEBUG_ASSERT(false);
    }
    // Loading passed through _changed and set kChanged; a freshly built configuration counts as
    // unchanged.
    _state = kUnchanged;
}

void XMLConfigImpl::loadFromText(std::string_view text) {
    _load(text, kLoadFromTextPrefix);
    _changed();
}

void XMLConfigImpl::loadFromFile(const std::string& path) {
    // A loader failure propagates before anything changes.
    const io::filesystem::Bytes bytes = _loader.load(path);
    _load(std::string_view(bytes.data(), bytes.size()), kLoadFromFilePrefix);
    // The path is remembered before observers hear of the load, so that they may reload or save.
    _currentPath = path;
    _changed();
}

void XMLConfigImpl::reload() {
    if (_currentPath.empty()) {
        throw exceptions::XMLConfigException(std::string(kLoadFromFilePrefix) + std::string(kNoFile));
    }
    // Passes a copy, so the argument is not the member that loadFromFile reassigns.
    loadFromFile(std::string(_currentPath));
}

void XMLConfigImpl::save(const std::string& path) {
    // An explicit path is used for this save only; _currentPath stays as it was, so a later
    // save("") goes back to the loaded file.
    const std::string target = path.empty() ? _currentPath : path;
    if (target.empty()) {
        throw exceptions::XMLConfigException(savePrefix(target) + std::string(kNoFile));
    }
    std::string text;
    // Serialising before calling the saver means an XML failure leaves the file untouched.
    try {
        text = _document.getXML();
    } catch (const exceptions::XMLException& e) {
        throw exceptions::XMLConfigException(prefixed(savePrefix(target), e));
    }
    // If the saver throws, the state stays as it was and no observer hears of it, so the change is
    // kept for the next save.
    _saver.save(target, io::filesystem::Bytes(text.begin(), text.end()));
    _state = kSaved;
    notify();
}

std::int32_t XMLConfigImpl::getInt(std::string_view key) const {
    // The range is that of int32_t, so the cast cannot lose bits; "9223372036854775807" is
    // rejected as too large instead of being truncated.
    return static_cast<std::int32_t>(parseNumber(getString(key), std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

std::uint32_t XMLConfigImpl::getUnsigned(std::string_view key) const {
    // A minimum of 0 rejects negatives: "-7" is too small rather than wrapping.
    return static_cast<std::uint32_t>(
        parseNumber(getString(key), 0, std::numeric_limits<std::uint32_t>::max()));
}

std::int64_t XMLConfigImpl::getInt64(std::string_view key) const {
    return parseNumber(getString(key), std::numeric_limits<std::int64_t>::min(),
                       std::numeric_limits<std::int64_t>::max());
}

bool XMLConfigImpl::getBool(std::string_view key) const {
    // The key is passed only for the error text.
    return parseBoolean(getString(key), key);
}

std::string XMLConfigImpl::getString(std::string_view key) const {
    const std::optional<Node> node = _find(key);
    if (!node) {
        // Raised with an empty configuration text, so what() ends right after the "Configuration
        // text:" heading.
        throw exceptions::KeyDoesNotExistException(key);
    }
    return _read(*node, key);
}

bool XMLConfigImpl::isDefined(std::string_view key) const {
    // Checked first so that texts like "*" or "Name|*" never become part of the XPath query.
    if (!windows::com::xml::isElementName(key)) {
        return false;
    }
    try {
        // Exactly one match is required: a key held twice counts as undefined.
        return _document.selectNodes("*/" + std::string(key)).getLength() == 1;
    } catch (const exceptions::XMLException& e) {
        throw exceptions::XMLConfigException(prefixed(kIsDefinedPrefix, e));
    }
}

void XMLConfigImpl::setBool(std::string_view key, bool value) {
    // "1" and "0" are spellings parseBoolean accepts, so the value reads back.
    _write(key, value ? "1" : "0");
}

void XMLConfigImpl::setInt64(std::string_view key, std::int64_t value) {
    _write(key, std::to_string(value));
}

void XMLConfigImpl::setUnsigned(std::string_view key, std::uint32_t value) {
    _write(key, std::to_string(value));
}

void XMLConfigImpl::setInt(std::string_view key, std::int32_t value) {
    _write(key, std::to_string(value));
}

void XMLConfigImpl::setString(std::string_view key, std::string_view value) {
    _write(key, value);
}

void XMLConfigImpl::unsupportedFirst() {
    DEBUG_ASSERT(false);
}

void XMLConfigImpl::remove(std::string_view key) {
    // Missing keys and keys held more than once are left alone without notifying.
    if (!isDefined(key)) {
        return;
    }
    // isDefined found exactly one match, so the node is present.
    const std::optional<Node> node = _find(key);
    Node root = _root();
    try {
        root.removeChild(*node);
    } catch (const exceptions::XMLException& e) {
        throw exceptions::XMLConfigException(prefixed(removePrefix(key), e));
    }
    _changed();
}

void XMLConfigImpl::unsupportedSecond() {
    DEBUG_ASSERT(false);
}

std::size_t XMLConfigImpl::size() const {
    try {
        // Counts every child of the root, duplicates included.
        return _document.selectNodes("*/*").getLength();
    } catch (const exceptions::XMLException& e) {
        throw exceptions::XMLConfigException(prefixed(kSizePrefix, e));
    }
}

std::string XMLConfigImpl::getText() const {
    try {
        return _document.getXML();
    } catch (const exceptions::XMLException& e) {
        throw exceptions::XMLConfigException(prefixed(kGetTextPrefix, e));
    }
}

std::optional<Node> XMLConfigImpl::_find(std::string_view key) const {
    // Not an element name: reported as absent without querying.
    if (!windows::com::xml::isElementName(key)) {
        return std::nullopt;
    }
    try {
        const NodeList nodeList = _document.selectNodes("*/" + std::string(key));
        if (nodeList.getLength() == 0) {
            return std::nullopt;
        }
        // Several matches assert, then the first is used, the same one _write writes.
        DEBUG_ASSERT(nodeList.getLength() == 1);
        return nodeList.item(0);
    } catch (const exceptions::XMLException& e) {
        throw exceptions::XMLConfigException(prefixed(keyLookupPrefix(key), e));
    }
}

Node XMLConfigImpl::_root() const {
    try {
        const NodeList nodeList = _document.selectNodes("*");
        // With an empty document there is no match and item(0) raises, which surfaces with
        // kRootPrefix.
        DEBUG_ASSERT(nodeList.getLength() == 1);
        return nodeList.item(0);
    } catch (const exceptions::XMLException& e) {
        throw exceptions::XMLConfigException(prefixed(kRootPrefix, e));
    }
}

// A key held twice is written where it is read, in the first setting: appending yet another one would
// leave every getter reading the old value.
void XMLConfigImpl::_write(std::string_view key, std::string_view value) {
    std::optional<Node> node = _find(key);
    // Equal text, compared byte for byte, is a no-op with no state change and no notification; a
    // stored "true" differs from "1" and is rewritten.
    if (node && _read(*node, key) == value) {
        return;
    }
    try {
        if (node) {
            node->setText(value);
        } else {
            Node root = _root();
            // A key that is no element name reaches this point, since _find returned nothing, and
            // fails here.
            Node created = root.appendElement(key);
            try {
                created.setText(value);
            } catch (const exceptions::XMLException&) {
                // Takes the new empty element out again so a failed set leaves the document as it
                // was.
                root.removeChild(created);
                throw;
            }
        }
    } catch (const exceptions::XMLException& e) {
        // The value in the message is passed through escapeInvalidCharacters, so a NUL shows as
        // \x00.
        throw exceptions::XMLConfigException(prefixed(valueWritePrefix(key, value), e));
    }
    _changed();
}

std::string XMLConfigImpl::_read(const Node& node, std::string_view key) const {
    try {
        return node.getText();
    } catch (const exceptions::XMLException& e) {
        throw exceptions::XMLConfigException(prefixed(valueReadPrefix(key), e));
    }
}

void XMLConfigImpl::_load(std::string_view text, std::string_view prefix) {
    try {
        _document.loadXML(text);
    } catch (const exceptions::XMLException& e) {
        throw exceptions::XMLConfigException(prefixed(prefix, e));
    }
}

void XMLConfigImpl::_changed() {
    // The state is set before notifying so observers read kChanged.
    _state = kChanged;
    notify();
}

}  // namespace util::config
