#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Checks on the narrow text that crosses the XML wrappers. On this platform narrow text is UTF-8, the
// parser's own encoding, so no conversion happens at the boundary: the checks keep out what a document
// cannot hold, so that everything written can be read back unchanged.

namespace windows::com::xml {

/// The offset of the first byte that does not belong in a document's text: a NUL (XML has no way to
/// carry it) or a byte that does not start or continue a well-formed UTF-8 sequence (overlong forms,
/// surrogates and code points above U+10FFFF included). std::string_view::npos when there is none.
std::size_t findInvalidCharacter(std::string_view text);

/// The offset of the first character reference ("&#N;" or "&#xH;") to a character that UTF-8 text
/// cannot hold: NUL, a UTF-16 surrogate or a number above U+10FFFF. References inside comments, CDATA
/// sections and processing instructions are not references and are passed over. npos when there is none.
std::size_t findBadCharacterReference(std::string_view document);

/// The text with every byte that findInvalidCharacter would stop at written as "\xHH" (NUL as "\x00"),
/// so that error messages quoting a refused text stay readable text.
std::string escapeInvalidCharacters(std::string_view text);

/// True when the text is nothing but blanks, tabs and line ends (layout between elements).
bool isWhitespace(std::string_view text);

/// True for names that the documents use as element names and that an XPath name test matches
/// literally: a letter, '_' or non-ASCII character first, then letters, digits, '-', '.', '_' or
/// non-ASCII characters, all valid UTF-8. No ':' (the documents use no namespaces).
bool isElementName(std::string_view name);

}  // namespace windows::com::xml
