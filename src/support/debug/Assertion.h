#pragma once

#include <string>

namespace debug {

/// Reports a failed consistency check and returns: the program goes on, also when reporting fails.
/// `description` may be null.
/// `sourceFile` is a source name (a class name such as "SpamCutoffImpl") or a path such as __FILE__,
/// which the report names by sourceName.
void raiseAssertion(const char* expression, const char* description, const char* sourceFile,
                    int line) noexcept;

/// The report text of a failed assertion. `occurred` is the C library's 24-character local time text.
std::string composeAssertionText(const std::string& expression, const char* description,
                                 const std::string& sourceFile, int line, const std::string& occurred,
                                 const std::string& contact);

/// Hands a complete assertion text to the installed handler, or, while none is installed (or when the
/// handler fails), writes it to standard output and appends it to "assertion.txt" in the current
/// directory.
void reportAssertionText(const std::string& text) noexcept;

/// The source name that assertion and exception reports give: the class a source file holds, i.e. the
/// file name without folders and extension ("/src/app/GuiDialog.cpp" -> "GuiDialog"). A name without
/// either passes unchanged.
std::string sourceName(const char* path);

}  // namespace debug

/// Checks an internal invariant; a false condition is reported and the program continues.
#define DEBUG_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : ::debug::raiseAssertion(#condition, nullptr, __FILE__, __LINE__))

/// DEBUG_ASSERT with a description line in the report.
#define DEBUG_ASSERT_DESCRIBED(condition, description) \
    ((condition) ? static_cast<void>(0)                \
                 : ::debug::raiseAssertion(#condition, (description), __FILE__, __LINE__))
