/*
 * Builds the TRAINING page's learning-state markup: a definition list with one row per class, then
 * one paragraph. Each row counts the messages trained and the distinct words against
 * LearningState::kWordsNeeded, with a progress bar. The paragraph holds either kReady or the
 * state's hint, escaped.
 */
#include "app/LearningStateView.h"

#include <string>

#include "platform/html/EscapeHtml.h"

namespace {

using brindle::yarrowspam::LearningState;

std::string row(const char* name, const LearningState::ClassState& state) {
    const std::string words = std::to_string(state.distinctWords);
    const std::string needed = std::to_string(LearningState::kWordsNeeded);
    // Once the class is ready the bar shows kWordsNeeded, so it is drawn full; before that it
    // shows the distinct words counted.
    const std::string bar = std::to_string(state.ready() ? LearningState::kWordsNeeded : state.distinctWords);
    return std::string("<dt>") + name + "</dt><dd>" + std::to_string(state.messages) +
           (state.messages == 1 ? " message" : " messages") + " trained, " + words + " of the " + needed +
           " different words needed <progress max=\"" + needed + "\" value=\"" + bar + "\" aria-label=\"" +
           name + ": " + words + " of " + needed + " words\"></progress></dd>";
}

}  // namespace

std::string LearningStateView::html(const LearningState& state) {
    std::string html = "<dl class=\"settings\">";
    html += row("Good mail", state.good());
    html += row("Spam", state.spam());
    html += "</dl><p class=\"statistics\" id=\"TRAINING_LEARNING_HINT\">";
    html += windows::html::escapeHtml(state.ready() ? std::string(kReady) : state.hint());
    html += "</p>";
    return html;
}
