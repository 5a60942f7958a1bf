#pragma once

#include <string>

#include "spamfilter/LearningState.h"

/// The learning state as the TRAINING page shows it (element TRAINING_LEARNING_STATE): per class the
/// messages trained and the distinct words against those needed, with a bar, then the hint while a
/// class is short, or a line saying the verdicts count fully. Program-made HTML; the only texts in it
/// are the program's own and numbers.
class LearningStateView {
  public:
    static constexpr const char* kReady =
        "The filter has learnt enough of both kinds of mail: its verdicts count fully. Keep marking the "
        "messages it gets wrong.";

    static std::string html(const brindle::yarrowspam::LearningState& state);
};
