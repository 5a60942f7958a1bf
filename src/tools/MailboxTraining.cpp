/*
 * Trains a classifier from mail paths through a MailboxReader. check probes every path except "-"
 * so that a bad one raises before anything is trained. train then feeds each message's tokens to
 * the classifier. Standard input is read whole as one message. Other paths go to
 * MailboxReader::read with two callbacks: one for each message, and one for progress whose answer
 * can stop the reader. Skip counts are added up per path and reported on the error stream, after
 * any progress line is cleared.
 */
#include "tools/MailboxTraining.h"

#include <cstdio>
#include <istream>
#include <iterator>
#include <optional>
#include <ostream>
#include <utility>

#include "spamfilter/Mail.h"
#include "tools/ProgressLine.h"
#include "tools/YarrowOptions.h"

namespace tools {

using brindle::yarrowspam::Mail;
using brindle::yarrowspam::MailboxReader;

MailboxTraining::MailboxTraining(MailboxReader& reader, std::istream& in, std::ostream& err,
                                 bool errorIsTerminal, std::function<bool()> cancelRequested)
    : _reader(reader),
      _in(in),
      _err(err),
      _errorIsTerminal(errorIsTerminal),
      _cancelRequested(std::move(cancelRequested)) {}

void MailboxTraining::check(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (path != YarrowOptions::kStandardInput) {
            // kindOf is called only so that it can raise; its result is not used.
            _reader.kindOf(path);
        }
    }
}

std::string MailboxTraining::progressText(const std::string& path, const MailboxReader::Progress& progress) {
    constexpr double kMegabyte = 1024.0 * 1024.0;
    // An empty total reads as 100%, which also keeps the division away from zero. For 3 MB of 12
    // MB, 3145728*100/12582912 = 25.
    const unsigned percent = progress.bytesTotal == 0
                                 ? 100
                                 : static_cast<unsigned>(progress.bytesDone * 100 / progress.bytesTotal);
    char figures[160];
    // The cast to unsigned long long matches %llu whatever the type of messages; snprintf cuts the
    // figures to fit the buffer.
    std::snprintf(figures, sizeof figures, ": %llu %s, %.1f of %.1f MB (%u%%)",
                  static_cast<unsigned long long>(progress.messages),
                  progress.messages == 1 ? "message" : "messages",
                  static_cast<double>(progress.bytesDone) / kMegabyte,
                  static_cast<double>(progress.bytesTotal) / kMegabyte, percent);
    std::string text = "Reading " + path + figures;
    if (progress.skipped != 0) {
        text += ", " + std::to_string(progress.skipped) + " skipped";
    }
    return text;
}

MailboxTraining::Outcome MailboxTraining::train(brindle::classifier::ClassifierImpl& classifier,
                                                const std::string& className,
                                                const std::vector<std::string>& paths) {
    Outcome outcome;
    std::optional<ProgressLine> line;
    if (_cancelRequested) {
        line.emplace(_err, _errorIsTerminal, ProgressLine::Clock::now());
    }
    // Each message's bytes are moved into Mail, and only its tokens reach the classifier.
    const auto trainOne = [&](io::filesystem::Bytes&& bytes) {
        classifier.train(className, Mail(false, std::move(bytes), Mail::kMaxWordLength).getTokens());
        ++outcome.trained;
    };
    for (const std::string& path : paths) {
        if (outcome.cancelled) {
            break;
        }
        if (path == YarrowOptions::kStandardInput) {
            trainOne(
                io::filesystem::Bytes(std::istreambuf_iterator<char>(_in), std::istreambuf_iterator<char>()));
            // An empty std::function would throw if called, so it is tested first. Standard input
            // holds one message, so cancelling is asked once, after it.
            outcome.cancelled = _cancelRequested && _cancelRequested();
            continue;
        }
        const MailboxReader::Result result =
            _reader.read(path, trainOne, [&](const MailboxReader::Progress& progress) {
                if (line) {
                    line->update(progressText(path, progress), ProgressLine::Clock::now());
                }
                // Returning false asks the reader to stop. Without cancelRequested the callback
                // always returns true.
                return !(_cancelRequested && _cancelRequested());
            });
        // A cancelled read ends the loop before the next path, but this path's skipped count is
        // still added.
        outcome.cancelled = result.cancelled;
        outcome.skipped += result.progress.skipped;
        outcome.deleted += result.progress.deleted;
        if (result.progress.skipped != 0) {
            // The line is cleared first so that the report starts at the beginning of the terminal
            // line, not after the progress text.
            if (line) {
                line->clear();
            }
            // In an mbox the skipped items are parts that are not messages, which points to
            // damage; elsewhere they are whole files that failed.
            _err << "yarrow: " << path << ": skipped " << result.progress.skipped
                 << (result.kind == MailboxReader::Kind::kMbox
                         ? " parts that are not messages (the mailbox may be damaged).\n"
                         : " files that could not be read as messages.\n");
        }
    }
    return outcome;
}

}  // namespace tools
