/*
 * Turns a yes/no question into a question-icon box with Yes and No buttons, where only the answer
 * kYes counts as true; the two-argument ask passes kNoOwner.
 */
#include "support/interaction/YesNoMessageBoxImpl.h"

namespace util::interaction {

YesNoMessageBoxImpl::YesNoMessageBoxImpl(MessageBox& box) : _box(box) {}

bool YesNoMessageBoxImpl::ask(const std::string& text, const std::string& caption) {
    return ask(text, caption, MessageBox::kNoOwner);
}

bool YesNoMessageBoxImpl::ask(const std::string& text, const std::string& caption,
                              std::uint64_t ownerWindow) {
    return _box.show(caption, text, MessageBox::Icon::kQuestion, MessageBox::Buttons::kYesNo, ownerWindow) ==
           MessageBox::Answer::kYes;
}

}  // namespace util::interaction
