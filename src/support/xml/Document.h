#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "support/xml/ExceptionThrower.h"
#include "support/xml/NodeList.h"

namespace pugi {
class xml_document;
}

namespace windows::com::xml {

/// An XML document with XPath selection: the program's DOM, over pugixml.
///
/// Text crosses this boundary as UTF-8 in std::string, which is both the platform's narrow text and the
/// parser's own encoding: nothing is converted. An encoding named in the XML declaration is ignored
/// (the text is UTF-8 whatever it says) and the declaration is not kept, so the serialisation never
/// names a wrong one. Comments and processing instructions are kept; line ends are kept as they are,
/// so that text values read back byte for byte. Whitespace that is an element's whole content is a
/// value; whitespace-only text beside other nodes is layout and is dropped, also when written as
/// character references, so that what getXML writes loads back to the same document.
///
/// Owns its nodes; Node and NodeList are handles into it. Used on one thread.
class Document : public ExceptionThrower {
  public:
    static constexpr std::string_view kVersionMismatch = "Couldn't match the document version.";
    static constexpr std::string_view kLoadFailed = "Error when loading the XML document from the memory.";
    static constexpr std::string_view kSaveFailed = "Error when saving the xml to memory on an xml document.";

    /// Codes of the parse report: the parser's own status numbers (1 to 16; 16 is also used for a text
    /// without any element) and three of ours.
    static constexpr int kNoRootElement = 16;
    static constexpr int kInvalidCharacter = 17;
    static constexpr int kSecondRootElement = 18;
    static constexpr int kTextOutsideRoot = 19;

    /// Versions 0 and 1 name the two document classes callers may ask for; both are this parser. Any
    /// other version raises the assertion "false" and DocumentException kVersionMismatch.
    explicit Document(int version = 0);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    /// Replaces the content by the parsed text (a leading UTF-8 byte order mark is skipped). Text that
    /// is not one well-formed document of UTF-8 text raises DocumentException with kLoadFailed, the parse
    /// report (see parseReport) and the system error text; the content is then unchanged.
    void loadXML(std::string_view text);

    /// The serialisation: an XML declaration, then the content indented by two spaces per level.
    std::string getXML() const;

    /// The nodes an XPath expression selects from the document node. A bad expression raises
    /// DocumentException "Error when selecting nodes with the expression <expression>.".
    NodeList selectNodes(std::string_view expression) const;

  private:
    std::unique_ptr<pugi::xml_document> _document;
};

}  // namespace windows::com::xml
