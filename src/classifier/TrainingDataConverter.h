#pragma once

#include <cstdint>
#include <string>

#include "classifier/OldTrainingInfo.h"
#include "support/io/Bytes.h"

namespace util::database {
class DatabaseReader;
}

namespace brindle::classifier {
class TokenDistributionImpl;
}

namespace brindle::yarrowspam {

/// Turns the training of an earlier version (one file per class, "good.dat" and "spam.dat", format in
/// docs/formats/old-training.md) into current training data. Every rejection raises
/// exceptions::TrainingDataConverterException whose text names the reason. Stateless.
///
/// Old tokens of 31 or 32 bytes are cut to the 30 bytes that today's parser keeps of such a word, and
/// their counts merged, so that they go on matching the words they came from.
class TrainingDataConverter {
  public:
    static constexpr const char* kVerifier = "#39845_q3_random_undvika#database_version:";
    static constexpr std::uint32_t kMaxMessages = 10000000;
    static constexpr std::uint32_t kMaxCount = 1000000;
    static constexpr std::uint32_t kMaxOldTokenSize = 32;

    /// Reads only the two headers.
    OldTrainingInfo getOldTrainingInfo(const io::filesystem::Bytes& good,
                                       const io::filesystem::Bytes& spam) const;
    /// Fills `out` with current training data of the classes "good" and "spam".
    OldTrainingInfo convert(const io::filesystem::Bytes& good, const io::filesystem::Bytes& spam,
                            io::filesystem::Bytes& out) const;

  private:
    static std::uint32_t _readHeader(util::database::DatabaseReader& reader);
    static OldTrainingInfo _readHeaders(util::database::DatabaseReader& good,
                                        util::database::DatabaseReader& spam);
    static void _readTokens(util::database::DatabaseReader& reader, classifier::TokenDistributionImpl& out);
};

}  // namespace brindle::yarrowspam
