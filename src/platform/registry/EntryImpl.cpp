/*
 * Holds a value's folder, name and wanted data, and opens a RegistryKeyImpl for each step instead
 * of keeping one. create reads the value first and writes only when it differs. remove first
 * checks with read access that the value exists, and only then opens the folder for writing.
 */
#include "platform/registry/EntryImpl.h"

#include <utility>

#include "platform/registry/RegistryKeyImpl.h"
#include "platform/registry/RegistryReaderImpl.h"
#include "platform/registry/RegistryWriterImpl.h"
#include "support/exceptions/Exceptions.h"

namespace windows::registry {

EntryImpl::EntryImpl(std::string keyFolder, std::string valueName, std::string valueData)
    : _keyFolder(std::move(keyFolder)), _valueName(std::move(valueName)), _valueData(std::move(valueData)) {}

bool EntryImpl::_holdsData() const {
    try {
        const RegistryKeyImpl key(_keyFolder, RegistryKeyImpl::kKeyRead, RegistryKeyImpl::kOpenExisting);
        // RegistryUnexpectedTypeException from getString is not caught, so a value that is not a
        // string makes create raise.
        return RegistryReaderImpl(key).read(_valueName).getString() == _valueData;
    } catch (const exceptions::RegistryKeyNotFoundException&) {
        return false;  // the autostart folder is made on the first write
    } catch (const exceptions::RegistryValueNotFoundException&) {
        return false;
    }
}

void EntryImpl::create() {
    if (_holdsData()) {
        return;
    }
    const RegistryKeyImpl key(_keyFolder, RegistryKeyImpl::kKeyWrite, RegistryKeyImpl::kOpenOrCreate);
    RegistryWriterImpl(key).setString(_valueName, _valueData);
}

void EntryImpl::remove() {
    try {
        const RegistryKeyImpl key(_keyFolder, RegistryKeyImpl::kKeyRead, RegistryKeyImpl::kOpenExisting);
        // A missing value returns here, so removing nothing needs no write access.
        if (!RegistryReaderImpl(key).exists(_valueName)) {
            return;
        }
    } catch (const exceptions::RegistryKeyNotFoundException&) {
        return;
    }
    const RegistryKeyImpl key(_keyFolder, RegistryKeyImpl::kKeyWrite, RegistryKeyImpl::kOpenExisting);
    try {
        RegistryWriterImpl(key).deleteValue(_valueName);
    } catch (const exceptions::RegistryValueNotFoundException&) {
        // gone meanwhile
    }
}

}  // namespace windows::registry
