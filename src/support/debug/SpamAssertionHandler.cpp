/*
 * Reports failed assertions to the user and to an optional log, holding back repeats. report
 * strips the time line from the text to look repeats up in _repeats and only counts a repeat
 * within kRepeatInterval; otherwise it shows the box and appends the text, plus the count of
 * held-back failures. The destructor writes the remaining counts to the log. _append cuts the log
 * through _trimLog before each write and keeps its size in _logBytes, so the file is read only
 * when the size is unknown or the log must be cut. Nothing is logged until setLogPath names a
 * path.
 */
#include "support/debug/SpamAssertionHandler.h"

#include <string_view>

#include "support/exceptions/Exception.h"

namespace debug {
namespace {

constexpr const char* kPlea =
    "\nAn assertion failed. This happens when something goes wrong in the program.\n"
    "Please help us to improve our program by emailing us the text in this message box.\n"
    "Press CTRL+C to copy this text. Thank you!\n\n"
    "Our email address: ";
constexpr const char* kLogFailure = "The assertion above could not be added to the log file '";
constexpr std::string_view kOccurred = "Occurred: ";
// Cap on _repeats. At the cap the entry with the smallest key in map order, not the oldest, is
// dropped to make room.
constexpr std::size_t kMostDistinctAssertions = 64;

// The assertion without the line that gives its time: what makes two failures the same one.
std::string withoutTime(const std::string& text) {
    // The time line counts only where it starts the text or a line. For example "X\nOccurred:
    // 10:02\nY\n" becomes "X\nY\n", while "Not Occurred: ..." in mid-line is kept as is.
    const auto at = text.find(kOccurred);
    if (at == std::string::npos || (at > 0 && text[at - 1] != '\n')) {
        return text;
    }
    const auto end = text.find('\n', at);
    // With no line end after the time, everything from it on is dropped.
    return text.substr(0, at) + (end == std::string::npos ? "" : text.substr(end + 1));
}

std::string repeatedLine(std::size_t count) {
    // For example count 1 gives "failed 1 more time since" and 3 gives "3 more times". The blank
    // line after it separates reports in the log, which _trimLog relies on when cutting.
    return "(This assertion failed " + std::to_string(count) + " more " + (count == 1 ? "time" : "times") +
           " since it was last reported.)\n\n";
}

}  // namespace

SpamAssertionHandler::SpamAssertionHandler(util::interaction::ErrorReporter& reporter,
                                           io::filesystem::SaveFile& saver, io::filesystem::LoadFile& loader)
    : _reporter(reporter), _saver(saver), _loader(loader) {}

SpamAssertionHandler::~SpamAssertionHandler() {
    // Without a log there is nowhere to put the held-back counts, so they are dropped.
    if (_logPath.empty()) {
        return;
    }
    // Only counts are written here; no box is shown.
    for (const auto& [text, repeats] : _repeats) {
        if (repeats.since > 0) {
            _append(text + repeatedLine(repeats.since));
        }
    }
}

void SpamAssertionHandler::report(const std::string& assertionText) {
    const auto now = _now();
    auto key = withoutTime(assertionText);
    auto found = _repeats.find(key);
    // A repeat within the interval is only counted. For example, reported at 0 s and failing again
    // at 30 s raises since to 1, while a failure at 61 s is shown again.
    if (found != _repeats.end() && now - found->second.reported < kRepeatInterval) {
        ++found->second.since;
        return;
    }
    // The box and the log get the text as given, time line included; only the key leaves it out.
    std::string text = assertionText;
    if (found != _repeats.end()) {
        if (found->second.since > 0) {
            text += repeatedLine(found->second.since);
        }
        // The interval restarts from now and the count goes back to zero, after the pending count
        // has been added to the text.
        found->second = {now, 0};
    } else {
        // Evicting before emplacing keeps the map at no more than kMostDistinctAssertions entries.
        if (_repeats.size() >= kMostDistinctAssertions) {
            _repeats.erase(_repeats.begin());
        }
        _repeats.emplace(std::move(key), Repeats{now, 0});
    }
    // The box names _contact, which setContact can change, whereas contact() still returns
    // kSupportAddress.
    _reporter.report(_productName + " v" + _version + kPlea + _contact + "\n\n" + "### Assertion ###\n" +
                     text + "\n");
    if (!_logPath.empty()) {
        _append(text);
    }
}

std::string SpamAssertionHandler::contact() const {
    return kSupportAddress;
}

void SpamAssertionHandler::_append(const std::string& assertionText) {
    try {
        // Trimming first cuts the file back before this text would take it past kMaxLogBytes.
        _trimLog(assertionText.size());
        _saver.save(_logPath, io::filesystem::Bytes(assertionText.begin(), assertionText.end()),
                    io::filesystem::SaveFile::kAppend);
        *_logBytes += assertionText.size();
    } catch (const exceptions::Exception& exception) {
        // Forgetting the size makes the next append read the file again instead of trusting a
        // count that may no longer match it.
        _logBytes.reset();
        // Only exceptions::Exception is caught here. The second box gives the path and the error's
        // own text.
        _reporter.report(kLogFailure + _logPath + "'.\n" + exception.what());
    }
}

void SpamAssertionHandler::_trimLog(std::size_t adding) {
    // The size is read from the file once per log path, and setLogPath clears it.
    if (!_logBytes) {
        try {
            _logBytes = _loader.load(_logPath).size();
        } catch (const exceptions::Exception&) {
            _logBytes = 0;  // missing: the append creates it
            return;
        }
    }
    // For example, a 1,000,000-byte log taking a 50,000-byte report would pass 1,048,576 and is
    // cut, while a 40,000-byte report fits.
    if (*_logBytes + adding <= kMaxLogBytes) {
        return;
    }
    const auto log = _loader.load(_logPath);
    const std::string_view whole(log.data(), log.size());
    // The last kKeptLogBytes bytes, or the whole log when it is shorter.
    auto kept = whole.substr(whole.size() > kKeptLogBytes ? whole.size() - kKeptLogBytes : 0);
    // Whole reports only: from the first one that begins in the kept part.
    const auto start = kept.find("\n\n");
    // Skipping past the first blank line drops the report that was cut in half. With no blank line
    // in the kept part, only the notice remains.
    kept.remove_prefix(start == std::string_view::npos ? kept.size() : start + 2);
    const std::string text = "(Older reports were removed to keep this file small.)\n\n" + std::string(kept);
    _saver.save(_logPath, io::filesystem::Bytes(text.begin(), text.end()),
                io::filesystem::SaveFile::kReplace);
    // The new size counts the notice; _append adds the appended text afterwards.
    _logBytes = text.size();
}

}  // namespace debug
