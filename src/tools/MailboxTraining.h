#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "classifier/ClassifierImpl.h"
#include "spamfilter/MailboxReader.h"

namespace tools {

/// What `yarrow train` does with the paths it is given: trains every message of each (a message file,
/// an mbox file, a Maildir or a plain folder, read by MailboxReader; "-" is one message on the input
/// stream) into one class, as stored messages (Mail, words over 200 bytes skipped). Shows a progress line
/// on the error stream and names each path where something was skipped; stops after the current message
/// when cancelRequested answers true. References the reader and the streams (not owned); one run.
class MailboxTraining {
  public:
    struct Outcome {
        std::uint64_t trained = 0;
        std::uint64_t skipped = 0;
        bool cancelled = false;
    };

    /// cancelRequested may be empty (never cancelled).
    MailboxTraining(brindle::yarrowspam::MailboxReader& reader, std::istream& in, std::ostream& err,
                    bool errorIsTerminal, std::function<bool()> cancelRequested);

    /// Raises the file layer's error for the first path that can be opened neither as a file nor as a
    /// folder, before anything is trained.
    void check(const std::vector<std::string>& paths);
    /// Trains the paths' messages into the class. Changes only the classifier in memory.
    Outcome train(brindle::classifier::ClassifierImpl& classifier, const std::string& className,
                  const std::vector<std::string>& paths);

    /// The progress text: "Reading PATH: N messages, X of Y MB (P%)", with ", S skipped" when some were.
    static std::string progressText(const std::string& path,
                                    const brindle::yarrowspam::MailboxReader::Progress& progress);

  private:
    brindle::yarrowspam::MailboxReader& _reader;
    std::istream& _in;
    std::ostream& _err;
    bool _errorIsTerminal;
    std::function<bool()> _cancelRequested;
};

}  // namespace tools
