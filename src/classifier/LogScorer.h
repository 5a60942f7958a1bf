#pragma once

#include <vector>

#include "classifier/TokenDistributionImpl.h"

namespace brindle::classifier {

/// The hot path of classification: the log10 likelihood score of a message under each class.
///
/// For every token of the message that at least one class knows (count > 0), class i adds
/// m * log10(p_i) with p_i = (0.01 c + 0.0001) / (T_i + 0.0001 V_i), or 0.0001 when the class has no
/// training (c: the class's count, m: the message's, T/V: the class's total and distinct counts).
/// Tokens no class knows add nothing. Holds the class distributions by pointer for one call; they
/// must not change meanwhile.
class LogScorer {
  public:
    explicit LogScorer(std::vector<const TokenDistributionImpl*> classes);

    /// One score per class, in the order given; the tokens summed in the order given, which groups them
    /// by length (a message's distinct tokens, as TokenCollector::take or a TokenIterator gives them).
    std::vector<double> score(KeyedTokens message) const;

  private:
    std::vector<const TokenDistributionImpl*> _classes;
};

}  // namespace brindle::classifier
