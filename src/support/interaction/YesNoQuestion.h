#pragma once

#include <cstdint>
#include <string>

namespace util::interaction {

/// Asks the user a question that has the answers Yes and No.
class YesNoQuestion {
  public:
    virtual ~YesNoQuestion() = default;
    /// True when the user answers Yes. The question has no owner window.
    virtual bool ask(const std::string& text, const std::string& caption) = 0;
    /// As above, shown over `ownerWindow` (a window handle of the event layer).
    virtual bool ask(const std::string& text, const std::string& caption, std::uint64_t ownerWindow) = 0;
};

}  // namespace util::interaction
