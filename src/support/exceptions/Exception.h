#pragma once

#include <cstddef>
#include <string_view>

namespace exceptions {

/// Root of the program's exception tree. Every failure a caller can handle is one of these and carries a
/// ready-made English text naming the operation, its inputs and the system's error text.
///
/// The text lives in a fixed buffer so that raising never allocates: texts longer than kMaxText
/// characters are cut. The class cannot be instantiated by itself; concrete classes derive from it.
class Exception {
  public:
    static constexpr std::size_t kBufferSize = 4096;
    static constexpr std::size_t kMaxText = kBufferSize - 1;

    virtual ~Exception();
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;

    /// The text, NUL-terminated.
    virtual const char* what() const noexcept { return _text; }

  protected:
    explicit Exception(std::string_view text) noexcept;

  private:
    char _text[kBufferSize];
};

}  // namespace exceptions
