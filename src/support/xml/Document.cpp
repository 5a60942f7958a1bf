#include "support/xml/Document.h"

#include <cerrno>
#include <new>
#include <pugixml.hpp>
#include <vector>

#include "support/debug/Assertion.h"
#include "support/exceptions/Exceptions.h"
#include "support/exceptions/Raise.h"
#include "support/xml/ParseReport.h"
#include "support/xml/XmlText.h"

namespace windows::com::xml {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Line ends stay as they are (no parse_eol): a value holding "\r\n" reads back as written. Whitespace
// that is an element's only content is a value and is kept; whitespace between elements is layout.
// As a fragment, text outside the root element is kept, so that loadXML can refuse it.
constexpr unsigned kParseOptions = (pugi::parse_default | pugi::parse_comments | pugi::parse_pi |
                                    pugi::parse_ws_pcdata_single | pugi::parse_fragment) &
                                   ~pugi::parse_eol;

std::size_t offsetOf(const pugi::xml_node& node) {
    const std::ptrdiff_t offset = node.offset_debug();
    return offset < 0 ? 0 : static_cast<std::size_t>(offset);
}

class StringWriter : public pugi::xml_writer {
  public:
    void write(const void* data, std::size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
    std::string text;
};

[[noreturn]] void raiseParseError(int code, std::string_view text, std::size_t offset,
                                  std::string_view reason, int errorCode) {
    exceptions::raiseSystemError<exceptions::DocumentException>(
        errorCode, Document::kLoadFailed, "\n\n", parseReport(code, text, offset, reason), "\n\n");
}

// A document has exactly one root element and no text beside it; the parser, reading a fragment,
// leaves that check to us.
void checkTopLevel(pugi::xml_document& document, std::string_view text) {
    int elements = 0;
    std::vector<pugi::xml_node> layout;
    for (const pugi::xml_node node : document.children()) {
        if (node.type() == pugi::node_element && ++elements > 1) {
            // The node's offset is that of its name; the report points at its '<'.
            const std::size_t nameOffset = offsetOf(node);
            raiseParseError(Document::kSecondRootElement, text, nameOffset > 0 ? nameOffset - 1 : 0,
                            "A second root element.", EINVAL);
        }
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            const std::string_view value = node.value();
            if (node.type() == pugi::node_cdata || !isWhitespace(value)) {
                const std::size_t firstVisible =
                    node.type() == pugi::node_cdata ? 0 : value.find_first_not_of(" \t\r\n");
                raiseParseError(Document::kTextOutsideRoot, text, offsetOf(node) + firstVisible,
                                "Text outside the root element.", EINVAL);
            }
            layout.push_back(node);
        }
    }
    if (elements == 0) {
        raiseParseError(Document::kNoRootElement, text, text.size(), "No document element found", EINVAL);
    }
    for (const pugi::xml_node& node : layout) {
        document.remove_child(node);
    }
}

}  // namespace

Document::Document(int version) : _document(std::make_unique<pugi::xml_document>()) {
    if (version != 0 && version != 1) {
        DEBUG_ASSERT_DESCRIBED(false, "Couldn't match the document version.");
        throw exceptions::DocumentException(kVersionMismatch);
    }
}

Document::~Document() = default;

void Document::loadXML(std::string_view text) {
    if (text.starts_with(kUtf8ByteOrderMark)) {
        text.remove_prefix(kUtf8ByteOrderMark.size());
    }
    const std::size_t invalid = findInvalidCharacter(text);
    if (invalid != std::string_view::npos) {
        raiseParseError(kInvalidCharacter, text, invalid,
                        text[invalid] == '\0' ? "A NUL character." : "A byte that is not part of UTF-8 text.",
                        EILSEQ);
    }
    // The parser would decode these into bytes that are no UTF-8 text, or cut the text at a NUL.
    const std::size_t badReference = findBadCharacterReference(text);
    if (badReference != std::string_view::npos) {
        raiseParseError(kInvalidCharacter, text, badReference,
                        "A reference to a character that XML text cannot hold.", EILSEQ);
    }
    auto parsed = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result result =
        parsed->load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
    if (!result) {
        raiseParseError(result.status, text, static_cast<std::size_t>(result.offset), result.description(),
                        result.status == pugi::status_out_of_memory ? ENOMEM : EINVAL);
    }
    checkTopLevel(*parsed, text);
    _document = std::move(parsed);
}

std::string Document::getXML() const {
    StringWriter writer;
    try {
        _document->save(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
    } catch (const std::bad_alloc&) {
        _raise<exceptions::DocumentException>(kSaveFailed, ENOMEM);
    }
    return std::move(writer.text);
}

NodeList Document::selectNodes(std::string_view expression) const {
    const std::string query(expression);
    std::vector<Node> nodes;
    try {
        for (const pugi::xpath_node& selected : _document->select_nodes(query.c_str())) {
            if (selected.node()) {  // attributes are not nodes of ours
                nodes.emplace_back(selected.node().internal_object());
            }
        }
    } catch (const pugi::xpath_exception&) {
        _raise<exceptions::DocumentException>("Error when selecting nodes with the expression " + query + ".",
                                              EINVAL);
    } catch (const std::bad_alloc&) {
        _raise<exceptions::DocumentException>("Error when selecting nodes with the expression " + query + ".",
                                              ENOMEM);
    }
    return NodeList(std::move(nodes));
}

}  // namespace windows::com::xml
