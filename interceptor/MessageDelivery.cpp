/*
 * Asks the application for a verdict on one retrieval and maps it to an Outcome; when a times file
 * is set, it appends how long the answer took.
 */
#include "interceptor/MessageDelivery.h"

#include <chrono>
#include <fstream>
#include <mutex>

#include "interceptor/Pop3Reply.h"
#include "interceptor/VerdictClient.h"

namespace interceptor {

MessageDelivery::Outcome MessageDelivery::deliver(std::string_view reply) const {
    const auto asked = std::chrono::steady_clock::now();
    // Only the copy sent to the application gets CR LF; the caller's bytes stay as they are.
    const auto answer =
        pop3::hasBareLineFeed(reply) ? _verdicts.ask(pop3::withCrLf(reply)) : _verdicts.ask(reply);
    if (!_verdictTimesFile.empty()) {
        _recordVerdictTime(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - asked)
                .count());
    }
    switch (answer.verdict) {
        case VerdictClient::Verdict::kSpam:
            return {true, {}};
        case VerdictClient::Verdict::kGood:
            return {false, {}};
        case VerdictClient::Verdict::kPass:
            break;
    }
    return {false, answer.reason};
}

void MessageDelivery::_recordVerdictTime(std::int64_t microseconds) const {
    // Static, so all instances share one lock and lines from different threads do not interleave;
    // the line is built before locking to keep the lock short.
    static std::mutex mutex;
    const auto line = std::to_string(microseconds) + "\n";
    const std::lock_guard lock(mutex);
    std::ofstream(_verdictTimesFile, std::ios::app) << line;
}

}  // namespace interceptor
