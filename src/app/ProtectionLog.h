#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "spamfilter/EmailProgram.h"

/// Writes one line to a stream (the application's standard error) whenever the set of protected
/// e-mail programs changes, e.g. "Protected e-mail programs: fetchmail, mpop." and, once the last one
/// has ended, "Protected e-mail programs: none.". The settings page shows the same flags; this line is
/// for those who run the application from a terminal, a service manager or a desktop session whose
/// standard error goes to a journal, and who want to know whether their mail is being filtered.
///
/// Owned by the main window; the stream is not owned and must outlive it. User-interface thread only.
class ProtectionLog {
  public:
    static constexpr const char* kPrefix = "Protected e-mail programs: ";
    static constexpr const char* kNone = "none";

    explicit ProtectionLog(std::ostream& out) : _out(out) {}

    /// Writes the line when the protected programs (in the given order) differ from the last call's;
    /// the first call compares with "none", so a start without protection stays silent.
    void record(const std::vector<brindle::yarrowspam::EmailProgram>& programs);

  private:
    std::ostream& _out;
    std::vector<std::string> _protected;
};
