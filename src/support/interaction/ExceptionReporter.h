#pragma once

#include "support/interaction/DotDotDotExceptionReporter.h"
#include "support/interaction/Reporter.h"
#include "support/interaction/UnexpectedExceptionReporter.h"

namespace util::interaction {

/// Everything the user-facing operations report through: texts (Reporter) and the exceptions that
/// escape them (see guarded() in Guarded.h). Start-up builds one and passes it on by reference.
class ExceptionReporter : public Reporter,
                          public UnexpectedExceptionReporter,
                          public DotDotDotExceptionReporter {
  public:
    using DotDotDotExceptionReporter::report;
    using UnexpectedExceptionReporter::report;
};

}  // namespace util::interaction
