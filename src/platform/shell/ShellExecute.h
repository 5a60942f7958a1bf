#pragma once

#include <string>

namespace windows::shell {

/// Asks the desktop to "open" a document, folder or address with the user's default program for it:
/// a folder in the file manager, a web address or HTML file in the browser, a mailto: link in the
/// e-mail program. Returns once the program was started; failures raise exceptions::ShellExecuteException.
class ShellExecute {
  public:
    virtual ~ShellExecute() = default;
    /// `target` is an absolute path or an address with a scheme ("file://...", "https://...").
    virtual void open(const std::string& target) = 0;
};

}  // namespace windows::shell
