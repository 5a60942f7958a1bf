/*
 * Writes rate-limited progress text. On a terminal it remembers how many bytes it last showed, so
 * that a shorter text can blank the leftover and clear can erase the line.
 */
#include "tools/ProgressLine.h"

#include <ostream>

namespace tools {

ProgressLine::ProgressLine(std::ostream& out, bool terminal, Clock::time_point start)
    : _out(out), _terminal(terminal), _last(start) {}

ProgressLine::~ProgressLine() {
    clear();
}

void ProgressLine::update(const std::string& text, Clock::time_point now) {
    // The first update is timed from start; reaching the interval exactly is enough to show.
    if (now - _last < (_terminal ? kTerminalInterval : kLogInterval)) {
        return;
    }
    _last = now;
    if (!_terminal) {
        _out << text << '\n' << std::flush;
        return;
    }
    _out << '\r' << text;
    if (text.size() < _shownWidth) {
        // The spaces cover the tail of the longer old text. The second '\r' and text leave the
        // cursor just after the new text: "longer text" then "short" writes "\rshort", six spaces,
        // "\rshort".
        _out << std::string(_shownWidth - text.size(), ' ') << '\r' << text;
    }
    _out << std::flush;
    _shownWidth = text.size();
}

void ProgressLine::clear() {
    // _shownWidth stays 0 when not on a terminal, so there clear writes nothing.
    if (_shownWidth != 0) {
        _out << '\r' << std::string(_shownWidth, ' ') << '\r' << std::flush;
        _shownWidth = 0;
    }
}

}  // namespace tools
