#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace interceptor {

class VerdictClient;

/// One whole retrieval on its way to the e-mail program, handed to the application for its verdict.
/// Shared by the proxy and the preload hook, so both deliver alike; the caller marks spam
/// (pop3::markAsSpam) and passes everything else unchanged. Any thread.
class MessageDelivery {
  public:
    struct Outcome {
        bool spam = false;
        std::string reason;  // why the message passes unchanged; empty when the application decided
    };

    /// `verdictTimesFile` (benchmarks; empty: none) gets one line per verdict, the microseconds the
    /// application took.
    MessageDelivery(const VerdictClient& verdicts, std::string verdictTimesFile)
        : _verdicts(verdicts), _verdictTimesFile(std::move(verdictTimesFile)) {}

    /// `reply` is a whole reply to RETR as the server sent it. The application reads retrievals with
    /// CR LF line ends: a server's bare LFs get their CR for it alone.
    Outcome deliver(std::string_view reply) const;

  private:
    void _recordVerdictTime(std::int64_t microseconds) const;

    const VerdictClient& _verdicts;
    std::string _verdictTimesFile;
};

}  // namespace interceptor
