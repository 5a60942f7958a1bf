#pragma once

namespace windows::registry {

/// One registry value that the program keeps: here, the entry that starts the program when the user logs
/// in. Creating a value that already holds the wanted data, or removing one that is not there, does
/// nothing. Failures raise exceptions::RegistryException kinds. User-interface thread only.
class Entry {
  public:
    virtual ~Entry();
    virtual void create() = 0;
    virtual void remove() = 0;
};

}  // namespace windows::registry
