#pragma once

#include <string>

#include "platform/shell/ShellExecute.h"

namespace windows::shell {

/// ShellExecute over the desktop's default handlers (GIO: the handler of the address's scheme, or of
/// the file's content type, as xdg-open would choose). Stateless; user-interface thread.
class ShellExecuteImpl : public ShellExecute {
  public:
    static constexpr const char* kFailed = "Could not open '";

    void open(const std::string& target) override;

    /// The address opened for `target`: an absolute path becomes a file: URI (escaped), an address with
    /// a scheme stays as it is.
    static std::string uriFor(const std::string& target);
};

}  // namespace windows::shell
