#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace windows::com::xml {

/// Why and where a text failed to parse, in the form load errors show it:
/// "Error Code: <code>\nLine: <line>\nRow: <position>\nDescription: <reason>\nError line: <source line>\n".
///
/// Line and row count from 1; the row counts characters (UTF-8 sequences), not bytes, up to `offset`,
/// the byte offset where the parser stopped. A missing reason or source line reads "N/A"; a source line
/// that is not valid UTF-8 reads kNotUtf8Line; a long source line is cut to kMaxSourceLine characters
/// and ends with "...".
std::string parseReport(int code, std::string_view text, std::size_t offset, std::string_view reason);

inline constexpr std::string_view kNotUtf8Line = "N/A - The line is not valid UTF-8 text.";
inline constexpr std::size_t kMaxSourceLine = 200;

}  // namespace windows::com::xml
