// Feeds arbitrary bytes to Document::loadXML. Accepted text must serialise to a text that loads again
// and serialises to itself, with every element's text unchanged; refused text must raise only
// DocumentException and leave the previous content.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/exceptions/Exceptions.h"
#include "support/xml/Document.h"

namespace {

std::string allTexts(const windows::com::xml::Document& document) {
    const windows::com::xml::NodeList nodes = document.selectNodes("//*");
    std::string texts;
    for (std::size_t i = 0; i < nodes.getLength(); ++i) {
        texts += nodes.item(i).name() + '=' + nodes.item(i).getText() + '\n';
    }
    return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    windows::com::xml::Document document;
    document.loadXML("<previous/>");
    try {
        document.loadXML(text);
    } catch (const exceptions::DocumentException&) {
        if (document.getXML() != "<?xml version=\"1.0\"?>\n<previous />\n") {
            std::abort();
        }
        return 0;
    }
    const std::string written = document.getXML();
    windows::com::xml::Document reread;
    reread.loadXML(written);  // throws, and so fails the run, if what we wrote does not load
    if (reread.getXML() != written || allTexts(reread) != allTexts(document)) {
        std::abort();
    }
    return 0;
}
