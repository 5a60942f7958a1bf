#pragma once

#include <string>

#include "support/interaction/ErrorReporter.h"
#include "support/interaction/MessageReporter.h"
#include "support/interaction/SuccessReporter.h"

namespace util::interaction {

namespace detail {

// ErrorReporter, SuccessReporter and MessageReporter share the signature report(text), so a single
// override in a class that derives from all three would answer all three alike. Each adapter gives its
// interface's report a name of its own; report itself is final so that no implementation can take the
// shared name by mistake.
class ErrorReportAdapter : public ErrorReporter {
  public:
    virtual void reportError(const std::string& text) = 0;
    void report(const std::string& text) final { reportError(text); }
};

class SuccessReportAdapter : public SuccessReporter {
  public:
    virtual void reportSuccess(const std::string& text) = 0;
    void report(const std::string& text) final { reportSuccess(text); }
};

class MessageReportAdapter : public MessageReporter {
  public:
    virtual void reportMessage(const std::string& text) = 0;
    void report(const std::string& text) final { reportMessage(text); }
};

}  // namespace detail

/// The error, success and message reporters in one object. Hand it on as an ErrorReporter&,
/// SuccessReporter& or MessageReporter& (each then reports its own kind), or call reportError,
/// reportSuccess and reportMessage directly; report(text) on a Reporter& is deliberately ambiguous.
class Reporter : public detail::ErrorReportAdapter,
                 public detail::SuccessReportAdapter,
                 public detail::MessageReportAdapter {};

}  // namespace util::interaction
