#pragma once

#include <iosfwd>

#include "support/interaction/MessageBox.h"

namespace windows::window {

/// The message box until the HTML host shows real ones: writes the caption and the text to standard
/// error (or the stream it is given) and answers at once, OK to an OK box and No to a Yes/No question,
/// so that nothing is done that the user did not agree to.
class StandardErrorMessageBox : public util::interaction::MessageBox {
  public:
    StandardErrorMessageBox();
    explicit StandardErrorMessageBox(std::ostream& out);

    Answer show(const std::string& caption, const std::string& text, Icon icon, Buttons buttons,
                std::uint64_t owner) override;

  private:
    std::ostream& _out;
};

}  // namespace windows::window
