#pragma once

#include <string>
#include <string_view>

#include "platform/html/EscapeHtml.h"

namespace windows::html {

/// A page that sends the browser on to `address` at once (a refresh, no script: the CSP forbids inline
/// script), showing `bodyHtml` meanwhile. Used where a redirect would lose the SameSite=Strict cookie.
inline std::string forwardingPage(std::string_view address, std::string_view bodyHtml = {}) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><meta http-equiv=\"refresh\" "
           "content=\"0;url=" +
           escapeHtml(address) + "\"><title>Yarrow Spam Filter</title></head><body>" + std::string(bodyHtml) +
           "</body></html>\n";
}

}  // namespace windows::html
