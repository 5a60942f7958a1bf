/*
 * Holds a value's kind and text, built by string or binary, and getString checks the kind before
 * giving the text. The Entry destructor is also defined here.
 */
#include "platform/registry/RegistryData.h"

#include <utility>

#include "platform/registry/Entry.h"
#include "support/exceptions/Exceptions.h"

namespace windows::registry {

Entry::~Entry() = default;

RegistryData RegistryData::string(std::string text) {
    RegistryData data;
    data._kind = Kind::kString;
    data._text = std::move(text);
    return data;
}

RegistryData RegistryData::binary() {
    RegistryData data;
    data._kind = Kind::kBinary;
    return data;
}

const std::string& RegistryData::getString() const {
    // A default-constructed value stays kInvalid and gets its own message.
    if (_kind == Kind::kInvalid) {
        throw exceptions::RegistryUnexpectedTypeException(kInvalidToString);
    }
    if (_kind != Kind::kString) {
        throw exceptions::RegistryUnexpectedTypeException(kNotAString);
    }
    return _text;
}

}  // namespace windows::registry
