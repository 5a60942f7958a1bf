/*
 * Gives bounds-checked access to a selection's snapshot; an index at or past the length raises
 * instead of reading.
 */
#include "support/xml/NodeList.h"

#include <cerrno>

#include "support/exceptions/Exceptions.h"

namespace windows::com::xml {

Node NodeList::item(std::size_t index) const {
    if (index >= _nodes.size()) {
        _raise<exceptions::NodeListException>(kItemFailed, EINVAL);
    }
    return _nodes[index];
}

}  // namespace windows::com::xml
