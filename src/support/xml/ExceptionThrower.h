#pragma once

#include <string_view>

#include "support/exceptions/Raise.h"

namespace windows::com::xml {

/// Base of the XML wrappers. Every failed call becomes an exception of the wrapper's own class whose
/// text is the wrapper's message, a blank line and the system error text of the failure's cause.
/// The parser reports no errno of its own, so the wrappers name the cause with the errno of the same
/// meaning: EINVAL for input the document refuses, EILSEQ for text that is not UTF-8, ENOMEM when
/// memory ran out.
class ExceptionThrower {
  protected:
    ExceptionThrower() = default;
    ~ExceptionThrower() = default;

    /// Raises ExceptionType with message + "\n\n" + the system error text of errorCode.
    template <typename ExceptionType>
    [[noreturn]] static void _raise(std::string_view message, int errorCode) {
        exceptions::raiseSystemError<ExceptionType>(errorCode, message, "\n\n");
    }
};

}  // namespace windows::com::xml
