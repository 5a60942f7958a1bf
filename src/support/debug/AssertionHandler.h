#pragma once

#include <string>

namespace debug {

/// The process-wide assertion handler's interface. At most one handler is installed at a time (see
/// AssertionHandlerInitializer); assertions raised while none is installed go to standard output and
/// "assertion.txt" in the current directory.
class AssertionHandler {
  public:
    virtual ~AssertionHandler();
    /// Takes a complete assertion text (see composeAssertionText).
    virtual void report(const std::string& assertionText) = 0;
    /// Whom the assertion text asks the user to contact.
    virtual std::string contact() const = 0;
    /// True stops in the debugger before anything is reported.
    virtual bool shouldBreak() const;
};

/// The installed handler, or nullptr.
AssertionHandler* installedAssertionHandler();

/// Installs a handler for its own lifetime: the constructor stores it in the global slot, the
/// destructor clears the slot. Built and destroyed on the main thread by start-up.
class AssertionHandlerInitializer {
  public:
    explicit AssertionHandlerInitializer(AssertionHandler& handler);
    ~AssertionHandlerInitializer();
    AssertionHandlerInitializer(const AssertionHandlerInitializer&) = delete;
    AssertionHandlerInitializer& operator=(const AssertionHandlerInitializer&) = delete;
};

}  // namespace debug
