#pragma once

#include <string>
#include <string_view>

/// Message text as the e-mail and source windows show it: valid UTF-8 (what the pages carry), and
/// longer than the shown limit cut there (back to the start of a character) with the truncation line.
std::string toShownText(std::string_view text);
