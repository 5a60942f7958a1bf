#pragma once

#include <string>

namespace windows::file {

/// The file path of a loaded module. Failures raise exceptions::ModuleNameException.
class ModuleName {
  public:
    virtual ~ModuleName() = default;
    /// module: a handle from dlopen, or nullptr for the main program.
    virtual std::string getModuleName(void* module) = 0;
};

}  // namespace windows::file
