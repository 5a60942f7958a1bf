#pragma once

#include <cstdint>
#include <string>

namespace util::interaction {

/// A modal message box: the one seam through which the reporters and questions reach the user.
/// Every box is brought to the foreground. show() returns when the user has answered; the thread's
/// event loop keeps running inside it where the implementation has one.
class MessageBox {
  public:
    enum class Icon { kError, kWarning, kInformation, kQuestion };
    enum class Buttons { kOk, kYesNo };
    enum class Answer { kOk, kYes, kNo };

    /// The owner of a box that belongs to no window.
    static constexpr std::uint64_t kNoOwner = 0;

    virtual ~MessageBox() = default;
    /// Shows `text` under `caption`, owned by the window `owner` (a window handle) or by none.
    virtual Answer show(const std::string& caption, const std::string& text, Icon icon, Buttons buttons,
                        std::uint64_t owner) = 0;
};

}  // namespace util::interaction
