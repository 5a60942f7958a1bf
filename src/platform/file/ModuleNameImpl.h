#pragma once

#include <string>

#include "support/io/ModuleName.h"

namespace windows::file {

/// The path of a loaded module: nullptr names the main program (/proc/self/exe), any other handle must
/// be one that dlopen returned and that is still loaded; paths are made absolute. A handle that names no
/// loaded module fails with EINVAL instead of being followed. Stateless; any thread.
class ModuleNameImpl : public ModuleName {
  public:
    /// The text of ModuleNameException: this, the handle, a blank line, the system error text.
    static constexpr const char* kFailedText = "Could not get the module filename for the module: ";

    std::string getModuleName(void* module) override;
};

}  // namespace windows::file
