#pragma once

#include <string>
#include <string_view>

#include "support/xml/ExceptionThrower.h"

namespace pugi {
struct xml_node_struct;
}

namespace windows::com::xml {

/// One node of a Document: a handle, not an owner. It stays valid while its document lives, keeps its
/// content (loadXML replaces the content) and the node is not removed. Used on one thread.
class Node : public ExceptionThrower {
  public:
    static constexpr std::string_view kSetTextFailed = "Error when setting the text of an element. Text: ";
    static constexpr std::string_view kAppendFailed = "Error when appending a child node.";
    static constexpr std::string_view kRemoveFailed = "Error when removing a child node.";

    explicit Node(pugi::xml_node_struct* node) : _node(node) {}

    /// The element's name ("" for nodes without one).
    std::string name() const;

    /// The text of every text and CDATA node below this one, in document order.
    std::string getText() const;

    /// Replaces everything below this node by the one text. Text that a document cannot hold (a NUL,
    /// bytes that are not UTF-8) raises ElementException (kSetTextFailed + the text, its refused bytes
    /// escaped) and leaves the node as it was.
    void setText(std::string_view text);

    /// Creates an element named `name` (see isElementName) as the last child. An invalid name raises
    /// DocumentException "Could not create the XML node '<name>' in the namespace URI ''."; a node that
    /// cannot have children raises NodeException. Whitespace that was the only content of this node is
    /// layout, not text, and goes.
    Node appendElement(std::string_view name);

    /// Removes a direct child with everything below it; any other node raises NodeException.
    void removeChild(const Node& child);

    /// The message of a failed element creation (without the system error text).
    static std::string createFailedMessage(std::string_view name);

  private:
    pugi::xml_node_struct* _node;
};

}  // namespace windows::com::xml
