#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "support/xml/ExceptionThrower.h"
#include "support/xml/Node.h"

namespace windows::com::xml {

/// The result of a selection: nodes in document order. A snapshot: later changes of the document do
/// not change the list (but removed nodes must not be used).
class NodeList : public ExceptionThrower {
  public:
    static constexpr std::string_view kItemFailed = "Error when getting the node from the nodelist.";

    explicit NodeList(std::vector<Node> nodes) : _nodes(std::move(nodes)) {}

    std::size_t getLength() const { return _nodes.size(); }

    /// The node at index; an index past the end raises NodeListException.
    Node item(std::size_t index) const;

  private:
    std::vector<Node> _nodes;
};

}  // namespace windows::com::xml
