#pragma once

#include <cstdint>
#include <string>

namespace debug {

/// The text of a failed classifier check as the program's classifier callback hands it on:
/// "A classifier assertion failed: <expression> in file <file> (<line>)", then " <description>" when
/// the description is not empty, then a line end.
std::string classifierAssertionText(const std::string& expression, const std::string& description,
                                    const std::string& sourceFile, std::uint32_t line);

/// What the program's classifier callback does with a failed check: composes its text and hands it to
/// the installed assertion handler (see reportAssertionText). Never raises.
void reportClassifierAssertion(const std::string& expression, const std::string& description,
                               const std::string& sourceFile, std::uint32_t line) noexcept;

}  // namespace debug
