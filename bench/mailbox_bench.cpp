// Training from mail the user already has: a 10,000-message mbox file and a 10,000-message Maildir built
// from the public SpamAssassin corpus (all groups, over and over, each copy made distinct by a header
// field), read by MailboxReader alone and then trained as `yarrow train` trains them (MailboxTraining:
// reader, Mail, classifier). Messages per second and megabytes per second are in the counters.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "classifier/ClassifierImpl.h"
#include "platform/file/ExistsFileImpl.h"
#include "platform/file/FileFinderImpl.h"
#include "platform/file/OpenFileImpl.h"
#include "spamfilter/MailboxReader.h"
#include "support/Corpus.h"
#include "support/TempFolder.h"
#include "support/mailbox/MboxParser.h"
#include "tools/MailboxTraining.h"

namespace {

constexpr int kMessages = 10000;

/// The corpus message as stored mail: without the mbox "From " line some files start with.
std::string plainMessage(const std::string& raw) {
    return raw.rfind("From ", 0) == 0 ? raw.substr(raw.find('\n') + 1) : raw;
}

struct Mailboxes {
    testsupport::TempFolder folder;
    std::string mbox;
    std::string maildir;
    std::uint64_t mboxBytes = 0;
};

/// The mbox as mail programs write it: a separator line, "From " lines quoted, an empty line after each.
const Mailboxes& mailboxes() {
    static Mailboxes boxes;
    static const bool built = [] {
        std::vector<std::string> corpus;
        for (const char* group : {"easy-ham-1", "easy-ham-2", "hard-ham-1", "spam-1", "spam-2"}) {
            for (const std::string& path : testsupport::Corpus::messages(group)) {
                corpus.push_back(plainMessage(testsupport::Corpus::read(path)));
            }
        }
        boxes.mbox = boxes.folder.file("Inbox");
        boxes.maildir = boxes.folder.file("Maildir");
        std::filesystem::create_directories(boxes.maildir + "/cur");
        std::filesystem::create_directories(boxes.maildir + "/new");
        std::ofstream mbox(boxes.mbox, std::ios::binary);
        for (int i = 0; i < kMessages; ++i) {
            const std::string message = "X-Copy: " + std::to_string(i) + "\n" + corpus[i % corpus.size()];
            std::ofstream(boxes.maildir + "/cur/" + std::to_string(1700000000 + i) + ".bench:2,S",
                          std::ios::binary)
                << message;
            mbox << "From corpus@example.org Mon Jan  1 00:00:00 2024\n";
            std::istringstream lines(message);
            for (std::string line; std::getline(lines, line);) {
                const std::size_t text = line.find_first_not_of('>');
                mbox << (text != std::string::npos && line.compare(text, 5, "From ") == 0 ? ">" : "") << line
                     << '\n';
            }
            mbox << '\n';
        }
        mbox.close();
        boxes.mboxBytes = std::filesystem::file_size(boxes.mbox);
        return true;
    }();
    static_cast<void>(built);
    return boxes;
}

struct Files {
    io::filesystem::ExistsFileImpl exists;
    windows::file::FileFinderImpl finder;
    io::filesystem::OpenFileImpl opener;
    brindle::yarrowspam::MailboxReader reader{exists, finder, opener};
};

void report(benchmark::State& state, std::uint64_t messages, std::uint64_t bytes) {
    state.counters["messages"] = static_cast<double>(messages);
    state.counters["messages/s"] =
        benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

/// The byte parser alone, over the whole file read into memory beforehand.
void BM_MboxParse10000(benchmark::State& state) {
    const Mailboxes& boxes = mailboxes();
    io::filesystem::OpenFileImpl opener;
    const auto file = opener.open(boxes.mbox);
    io::filesystem::Bytes bytes(static_cast<std::size_t>(file->remaining()));
    file->read(bytes.data(), bytes.size());
    std::uint64_t messages = 0;
    for (auto _ : state) {
        util::mailbox::MboxParser parser(std::string_view(bytes.data(), bytes.size()));
        io::filesystem::Bytes message;
        messages = 0;
        while (parser.next(message)) {
            ++messages;
        }
    }
    report(state, messages, boxes.mboxBytes);
}
BENCHMARK(BM_MboxParse10000)->Unit(benchmark::kMillisecond);

/// Every message handed over as its own bytes, as the Training Arena's import gets them.
void BM_MailboxRead10000(benchmark::State& state) {
    const Mailboxes& boxes = mailboxes();
    Files files;
    const std::string path = state.range(0) == 0 ? boxes.mbox : boxes.maildir;
    std::uint64_t messages = 0;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        const auto result = files.reader.read(
            path, [](io::filesystem::Bytes&& message) { benchmark::DoNotOptimize(message.data()); },
            [](const brindle::yarrowspam::MailboxReader::Progress&) { return true; });
        messages = result.progress.messages;
        bytes = result.progress.bytesTotal;
    }
    report(state, messages, bytes);
    state.SetLabel(state.range(0) == 0 ? "mbox" : "Maildir");
}
BENCHMARK(BM_MailboxRead10000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

/// The mbox read with windows of 1, 4 (the default), 16 and 32 MB.
void BM_MboxReadWindow(benchmark::State& state) {
    const Mailboxes& boxes = mailboxes();
    io::filesystem::ExistsFileImpl exists;
    windows::file::FileFinderImpl finder;
    io::filesystem::OpenFileImpl opener;
    brindle::yarrowspam::MailboxReader reader{exists, finder, opener,
                                              static_cast<std::size_t>(state.range(0)) << 20};
    std::uint64_t messages = 0;
    for (auto _ : state) {
        messages = reader
                       .read(
                           boxes.mbox,
                           [](io::filesystem::Bytes&& message) { benchmark::DoNotOptimize(message.data()); },
                           [](const brindle::yarrowspam::MailboxReader::Progress&) { return true; })
                       .progress.messages;
    }
    report(state, messages, boxes.mboxBytes);
}
BENCHMARK(BM_MboxReadWindow)->Arg(1)->Arg(4)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

/// What `yarrow train --spam` does with the mailbox before it saves: read, Mail, train.
void BM_TrainFromMailbox10000(benchmark::State& state) {
    const Mailboxes& boxes = mailboxes();
    Files files;
    const std::string path = state.range(0) == 0 ? boxes.mbox : boxes.maildir;
    std::uint64_t messages = 0;
    std::istringstream in;
    std::ostringstream err;
    for (auto _ : state) {
        state.PauseTiming();
        brindle::classifier::ClassifierImpl classifier;
        classifier.addClass("good");
        classifier.addClass("spam");
        tools::MailboxTraining training(files.reader, in, err, false, [] { return false; });
        state.ResumeTiming();
        messages = training.train(classifier, "spam", {path}).trained;
        benchmark::DoNotOptimize(classifier.getInfo());
    }
    report(state, messages, boxes.mboxBytes);
    state.SetLabel(state.range(0) == 0 ? "mbox" : "Maildir");
}
BENCHMARK(BM_TrainFromMailbox10000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
