#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "support/interaction/MessageBox.h"

namespace testsupport {

/// A message box for tests: records every box and answers from a queue of scripted answers (OK to an
/// OK box and No to a question once the queue is empty).
class RecordingMessageBox : public util::interaction::MessageBox {
  public:
    struct Shown {
        std::string caption;
        std::string text;
        Icon icon;
        Buttons buttons;
        std::uint64_t owner;
    };

    Answer show(const std::string& caption, const std::string& text, Icon icon, Buttons buttons,
                std::uint64_t owner) override {
        shown.push_back({caption, text, icon, buttons, owner});
        if (!answers.empty()) {
            const Answer answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return buttons == Buttons::kYesNo ? Answer::kNo : Answer::kOk;
    }

    std::vector<Shown> shown;
    std::deque<Answer> answers;
};

}  // namespace testsupport
