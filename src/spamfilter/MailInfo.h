#pragma once

#include <cstdint>
#include <string>

namespace brindle::yarrowspam {

/// One message listed in the Training Arena, with what its window shows. Made by the store; the
/// Training Arena window sets mark and probability.
struct MailInfo {
    /// Training marks.
    static constexpr std::int32_t kNotTrained = 0;
    static constexpr std::int32_t kTrainedAsGood = 1;
    static constexpr std::int32_t kTrainedAsSpam = 2;

    /// The sent date in the user's locale; "N/A" when the message has none that can be read.
    std::string date;
    /// The message file's full path.
    std::string path;
    std::string from;
    /// Number of message bytes.
    std::uint32_t size = 0;
    /// Adjusted spam probability when the record was made or last recalculated.
    double probability = 0.0;
    std::string subject;
    std::string to;
    /// The message's 20-byte digest: the key of the training history.
    std::string digest;
    std::int32_t mark = kNotTrained;
    /// Unique within the run; never reused (the "UID" of the store's messages).
    std::int32_t id = 0;
};

}  // namespace brindle::yarrowspam
