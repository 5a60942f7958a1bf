/*
 * Reads and edits one element through a raw parser node handle: it gathers the element's text,
 * replaces it, appends children and removes children. setText and appendElement check their input
 * before touching the tree. When a later parser call fails, they remove the half-made child before
 * raising. Errors raise through the inherited _raise, with the errno that matches the cause.
 */
#include "support/xml/Node.h"

#include <cerrno>
#include <pugixml.hpp>

#include "support/exceptions/Exceptions.h"
#include "support/xml/XmlText.h"

namespace windows::com::xml {
namespace {

// Recurses depth-first into child elements, so text comes out in document order; comments and
// processing instructions add nothing. For <k>a<b>b</b>d</k> the result is "abd".
void appendText(const pugi::xml_node& node, std::string& text) {
    for (const pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
        } else if (child.type() == pugi::node_element) {
            appendText(child, text);
        }
    }
}

}  // namespace

std::string Node::name() const {
    return pugi::xml_node(_node).name();
}

std::string Node::getText() const {
    std::string text;
    appendText(pugi::xml_node(_node), text);
    return text;
}

void Node::setText(std::string_view text) {
    pugi::xml_node node(_node);
    const std::string message = std::string(kSetTextFailed) + escapeInvalidCharacters(text);
    if (findInvalidCharacter(text) != std::string_view::npos) {
        _raise<exceptions::ElementException>(message, EILSEQ);
    }
    // The new text goes in before the old content goes, so that a failure leaves the old content.
    pugi::xml_node fresh;
    // Empty text adds no node, so fresh stays null and the loop below removes every child, which
    // leaves an empty element.
    if (!text.empty()) {
        fresh = node.append_child(pugi::node_pcdata);
        if (!fresh) {
            // If append_child fails on an element, the cause is taken to be lack of memory. On any
            // other node type it means the node cannot take a text child.
            _raise<exceptions::ElementException>(message,
                                                 node.type() == pugi::node_element ? ENOMEM : EINVAL);
        }
        if (!fresh.set_value(std::string(text).c_str())) {
            node.remove_child(fresh);
            _raise<exceptions::ElementException>(message, ENOMEM);
        }
    }
    // The new node was appended last, so removing from the front until it is first clears exactly
    // the old content. If fresh is null, every child goes.
    while (node.first_child() != fresh) {
        node.remove_child(node.first_child());
    }
}

Node Node::appendElement(std::string_view name) {
    if (!isElementName(name)) {
        _raise<exceptions::DocumentException>(createFailedMessage(name), EINVAL);
    }
    pugi::xml_node node(_node);
    // Only a single whitespace-only text child counts as layout. Blank text beside other children,
    // and text that is not blank, both stay.
    if (node.first_child() && !node.first_child().next_sibling() &&
        node.first_child().type() == pugi::node_pcdata && isWhitespace(node.first_child().value())) {
        node.remove_child(node.first_child());
    }
    pugi::xml_node child = node.append_child(pugi::node_element);
    if (!child) {
        _raise<exceptions::NodeException>(kAppendFailed, node.type() == pugi::node_element ? ENOMEM : EINVAL);
    }
    if (!child.set_name(std::string(name).c_str())) {
        node.remove_child(child);
        _raise<exceptions::DocumentException>(createFailedMessage(name), ENOMEM);
    }
    return Node(child.internal_object());
}

void Node::removeChild(const Node& child) {
    pugi::xml_node node(_node);
    const pugi::xml_node target(child._node);
    // Checking the parent first refuses grandchildren and nodes of other parents with EINVAL
    // before anything is removed.
    if (!target || target.parent() != node || !node.remove_child(target)) {
        _raise<exceptions::NodeException>(kRemoveFailed, EINVAL);
    }
}

std::string Node::createFailedMessage(std::string_view name) {
    return "Could not create the XML node '" + std::string(name) + "' in the namespace URI ''.";
}

}  // namespace windows::com::xml
