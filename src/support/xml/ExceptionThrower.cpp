/*
 * Builds a wrapper's failure text: the message, a blank line, then the system error text for
 * errorCode.
 */
#include "support/xml/ExceptionThrower.h"

#include "support/exceptions/SystemErrorText.h"

namespace windows::com::xml {

std::string ExceptionThrower::_failureText(std::string_view message, int errorCode) {
    std::string text(message);
    text += "\n\n";
    text += exceptions::systemErrorText(errorCode);
    return text;
}

}  // namespace windows::com::xml
