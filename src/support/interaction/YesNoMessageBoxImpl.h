#pragma once

#include "support/interaction/MessageBox.h"
#include "support/interaction/YesNoQuestion.h"

namespace util::interaction {

/// Asks through a message box with a question icon and the buttons Yes and No.
class YesNoMessageBoxImpl : public YesNoQuestion {
  public:
    explicit YesNoMessageBoxImpl(MessageBox& box);

    bool ask(const std::string& text, const std::string& caption) override;
    bool ask(const std::string& text, const std::string& caption, std::uint64_t ownerWindow) override;

  private:
    MessageBox& _box;
};

}  // namespace util::interaction
