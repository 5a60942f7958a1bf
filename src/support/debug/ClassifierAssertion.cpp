/*
 * Turns a failed classifier check into one line of text and passes it to the installed assertion
 * handler through reportAssertionText. Composing is a separate function, which the tests compare
 * against fixed strings, and reporting swallows any exception so it can be called from noexcept
 * code.
 */
#include "support/debug/ClassifierAssertion.h"

#include "support/debug/Assertion.h"

namespace debug {

std::string classifierAssertionText(const std::string& expression, const std::string& description,
                                    const std::string& sourceFile, std::uint32_t line) {
    std::string text = "A classifier assertion failed: " + expression + " in file " + sourceFile + " (" +
                       std::to_string(line) + ")";
    // An empty description adds nothing, not even the separating space.
    if (!description.empty()) {
        text += " " + description;
    }
    text += "\n";
    return text;
}

void reportClassifierAssertion(const std::string& expression, const std::string& description,
                               const std::string& sourceFile, std::uint32_t line) noexcept {
    // Building the string can throw bad_alloc. Catching everything keeps the noexcept promise,
    // since an escaping exception would call std::terminate.
    try {
        reportAssertionText(classifierAssertionText(expression, description, sourceFile, line));
    } catch (...) {
        // Out of memory while composing the text: nothing left to report with.
    }
}

}  // namespace debug
