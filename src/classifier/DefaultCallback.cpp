/*
 * Prints an assertion report to the callback's stream. The report gives the expression,
 * description, file and line, then a support request. The default constructor binds the callback
 * to standard output, and clone makes a copy that writes to the same stream.
 */
#include "classifier/DefaultCallback.h"

#include <iostream>

namespace brindle::classifier {

// The callback stores a raw pointer and does not own the stream, so the stream must outlive the
// callback.
DefaultCallback::DefaultCallback() : _out(&std::cout) {}

void DefaultCallback::assertionFailed(const std::string& expression, const std::string& description,
                                      const std::string& file, std::uint32_t line) {
    // Each line ends with std::endl, so everything written before a crash is already flushed.
    std::ostream& out = *_out;
    out << "An assertion occurred in the Classifier API." << std::endl;
    out << "This could be serious and you should contact the developer with this information.\n"
        << "Expression: " << expression << std::endl;
    out << "Description: " << description << std::endl;
    out << "File: " << file << std::endl;
    out << "Line: " << line << std::endl << std::endl;
    out << "Please contact " << kSupportAddress << " with this information." << std::endl;
    out << "Thank you for helping us improve our software." << std::endl;
}

std::unique_ptr<Callback> DefaultCallback::clone() const {
    // The copy points at the same stream as this callback, so that stream must outlive both.
    return std::make_unique<DefaultCallback>(*_out);
}

}  // namespace brindle::classifier
