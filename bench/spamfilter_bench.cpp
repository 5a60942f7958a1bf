// The spam filtering core on the public SpamAssassin corpus: trained on spam-1 and easy-ham-1 through
// Mail, then classifying spam-2, easy-ham-2 and hard-ham-1 through the store's adjusted probability.
// Before the timings it prints the false positives (good mail called spam) and false negatives (spam
// let through) at every cutoff position, and where the time of a Training Arena load goes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "RealFileStore.h"
#include "classifier/ClassifierImpl.h"
#include "platform/message/MessageImpl.h"
#include "platform/message/OleDate.h"
#include "spamfilter/FileCollector.h"
#include "spamfilter/Mail.h"
#include "spamfilter/MailStorageImpl.h"
#include "spamfilter/SpamCutoffImpl.h"
#include "support/Corpus.h"
#include "support/Pop3Form.h"
#include "support/interaction/ExceptionReporter.h"

namespace {

using brindle::classifier::ClassifierImpl;
using brindle::yarrowspam::Mail;
using brindle::yarrowspam::MailStorageImpl;

/// The largest keep count the main window offers.
constexpr std::uint32_t kArenaSize = 10000;

struct Message {
    std::string bytes;
    bool spam = false;
    bool hard = false;
};

std::vector<Message> load(std::initializer_list<const char*> groups) {
    std::vector<Message> messages;
    for (const std::string group : groups) {
        for (const std::string& path : testsupport::Corpus::messages(group)) {
            messages.push_back(
                {testsupport::Corpus::read(path), group.rfind("spam", 0) == 0, group == "hard-ham-1"});
        }
    }
    return messages;
}

const std::vector<Message>& testSet() {
    static const std::vector<Message> messages = load({"spam-2", "easy-ham-2", "hard-ham-1"});
    return messages;
}

/// The test set as the interceptor hands it over: each message in its reply to RETR.
const std::vector<std::string>& replies() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out;
        for (const Message& message : testSet()) {
            out.push_back(testsupport::Pop3Form::reply(message.bytes));
        }
        return out;
    }();
    return all;
}

/// The store and its collaborators over real files in a temporary folder.
using Arena = bench::RealFileStore;

ClassifierImpl& trained() {
    static ClassifierImpl classifier;
    static const bool done = [] {
        classifier.addClass("good");
        classifier.addClass("spam");
        for (const Message& message : load({"spam-1", "easy-ham-1"})) {
            const Mail mail(false, message.bytes.data(), static_cast<std::uint32_t>(message.bytes.size()),
                            Mail::kMaxWordLength);
            classifier.train(message.spam ? "spam" : "good", mail.getDistribution());
        }
        classifier.compact();
        return true;
    }();
    static_cast<void>(done);
    return classifier;
}

/// A message made distinct by a header field of its own: first in its header block, after the mbox
/// "From " line that some corpus files start with (stored mail has none, and a field before it would
/// make that line a broken field in the middle of the block).
std::string copyOf(const std::string& message, std::uint32_t copy) {
    const std::size_t start = message.rfind("From ", 0) == 0 ? message.find('\n') + 1 : 0;
    return message.substr(0, start) + "X-Copy: " + std::to_string(copy) + "\n" + message.substr(start);
}

/// 10,000 message files: the corpus over and over, each copy made distinct by a header line.
Arena& fullArena() {
    static Arena arena(trained());
    static const bool written = [] {
        const std::vector<Message>& messages = testSet();
        for (std::uint32_t i = 0; i < kArenaSize; ++i) {
            const std::string bytes = copyOf(messages[i % messages.size()].bytes, i);
            const Mail mail(false, bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                            Mail::kMaxWordLength);
            std::ofstream(arena.folder.file(mail.getFileName()), std::ios::binary) << bytes;
        }
        return true;
    }();
    static_cast<void>(written);
    return arena;
}

void printAccuracy() {
    Arena arena(trained());
    std::vector<double> probabilities;
    std::size_t spam = 0, good = 0, hard = 0;
    for (std::size_t i = 0; i < testSet().size(); ++i) {
        const std::string& reply = replies()[i];
        const Mail mail(true, reply.data(), static_cast<std::uint32_t>(reply.size()), Mail::kMaxWordLength);
        probabilities.push_back(arena.storage.getSpamProbability(mail));
        spam += testSet()[i].spam;
        good += !testSet()[i].spam;
        hard += testSet()[i].hard;
    }
    std::printf("Test set: %zu spam (spam-2), %zu good (easy-ham-2 and %zu of hard-ham-1)\n", spam, good,
                hard);
    std::printf("position  cutoff  false positives (of them hard ham)  false negatives\n");
    for (std::int32_t position = 1; position <= 7; ++position) {
        const double cutoff = brindle::yarrowspam::SpamCutoffImpl(position).getCutoff();
        std::size_t falsePositives = 0, hardPositives = 0, falseNegatives = 0;
        for (std::size_t i = 0; i < probabilities.size(); ++i) {
            const bool calledSpam = cutoff < probabilities[i];
            if (calledSpam && !testSet()[i].spam) {
                ++falsePositives;
                hardPositives += testSet()[i].hard;
            } else if (!calledSpam && testSet()[i].spam) {
                ++falseNegatives;
            }
        }
        std::printf("%8d  %6.3f  %15zu (%4zu) %5.2f%%          %5zu %5.2f%%\n", position, cutoff,
                    falsePositives, hardPositives, 100.0 * falsePositives / good, falseNegatives,
                    100.0 * falseNegatives / spam);
    }
}

/// One pass over the 10,000 files, timing each step of load separately.
void printLoadBreakdown() {
    Arena& arena = fullArena();
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    Clock::duration collect{}, read{}, mail{}, reader{}, probability{};
    auto start = Clock::now();
    brindle::yarrowspam::FileCollector collector(kArenaSize);
    arena.finder.find(arena.folder.path().string(), collector);
    collector.sortNewestFirst();
    collect = Clock::now() - start;
    for (const auto& file : collector.files()) {
        start = Clock::now();
        const io::filesystem::Bytes bytes = arena.loader.load(file.path);
        const auto afterRead = Clock::now();
        const Mail message(false, bytes, Mail::kMaxWordLength);
        const auto afterMail = Clock::now();
        {
            const windows::com::message::MessageImpl parsed(
                message.getBytes(), windows::com::message::MessageImpl::Parsing::kHeadersFirst);
            benchmark::DoNotOptimize(parsed.getFrom());
            benchmark::DoNotOptimize(parsed.getTo());
            benchmark::DoNotOptimize(parsed.getSubject());
            benchmark::DoNotOptimize(windows::com::message::OleDate::formatSentOn(parsed));
        }
        const auto afterReader = Clock::now();
        benchmark::DoNotOptimize(arena.storage.getSpamProbability(message));
        const auto afterProbability = Clock::now();
        read += afterRead - start;
        mail += afterMail - afterRead;
        reader += afterReader - afterMail;
        probability += afterProbability - afterReader;
    }
    std::printf(
        "Training Arena load of %zu files, by step: list %.3f s, read %.3f s, Mail %.3f s, "
        "MIME reader %.3f s, probability %.3f s\n",
        collector.files().size(), seconds(collect), seconds(read), seconds(mail), seconds(reader),
        seconds(probability));
}

void BM_MailAndClassify(benchmark::State& state) {
    Arena arena(trained());
    std::size_t bytes = 0;
    for (const std::string& reply : replies()) {
        bytes += reply.size();
    }
    for (auto _ : state) {
        for (const std::string& reply : replies()) {
            const Mail mail(true, reply.data(), static_cast<std::uint32_t>(reply.size()),
                            Mail::kMaxWordLength);
            benchmark::DoNotOptimize(arena.storage.getSpamProbability(mail));
        }
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["messages/s"] =
        benchmark::Counter(iterations * static_cast<double>(replies().size()), benchmark::Counter::kIsRate);
    state.counters["MB/s"] =
        benchmark::Counter(iterations * static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MailAndClassify)->Unit(benchmark::kMillisecond);

/// One pass of the verdict path over every test reply: a function of its own, which callgrind can count
/// alone (--toggle-collect='*verdictPass*').
[[gnu::noinline]] void verdictPass(Arena& arena) {
    for (const std::string& reply : replies()) {
        const Mail mail(true, reply.data(), static_cast<std::uint32_t>(reply.size()), Mail::kMaxWordLength);
        benchmark::DoNotOptimize(arena.storage.getSpamProbability(mail));
    }
}

/// The verdict path against its goal: Mail + classification of every test reply, CPU time of the best of
/// five passes (the passes least disturbed by other work on a shared machine), with the load average.
/// `passes` 1 is for counting instructions (valgrind --tool=callgrind, see docs/classifier.md).
void printVerdictRate(int passes = 5) {
    static_cast<void>(replies());    // built before the passes, outside what they count
    constexpr double kGoal = 15000;  // messages per second per core
    Arena arena(trained());
    double best = 0;
    for (int pass = 0; pass < passes; ++pass) {
        const std::clock_t start = std::clock();
        verdictPass(arena);
        const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        best = std::max(best, static_cast<double>(replies().size()) / seconds);
    }
    double load[3] = {};
    std::ifstream("/proc/loadavg") >> load[0] >> load[1] >> load[2];
    std::printf(
        "Mail + classification in-process: %.0f messages/s per core (best of %d passes over %zu replies, CPU "
        "time); goal %.0f: %s; load average %.2f %.2f %.2f\n",
        best, passes, replies().size(), kGoal, best >= kGoal ? "met" : "NOT met", load[0], load[1], load[2]);
}

void BM_MailOnly(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& reply : replies()) {
            benchmark::DoNotOptimize(
                Mail(true, reply.data(), static_cast<std::uint32_t>(reply.size()), Mail::kMaxWordLength));
        }
    }
    state.counters["messages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(replies().size()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MailOnly)->Unit(benchmark::kMillisecond);

void BM_StorageLoad10000(benchmark::State& state) {
    Arena& arena = fullArena();
    for (auto _ : state) {
        arena.storage.load(kArenaSize);
        if (arena.storage.getCount() != kArenaSize) {
            state.SkipWithError("not every message was listed");
        }
    }
}
BENCHMARK(BM_StorageLoad10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // --verdict-only: one pass of the verdict path and nothing else, for an instruction count.
    if (argc == 2 && std::string_view(argv[1]) == "--verdict-only") {
        printVerdictRate(1);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    printAccuracy();
    printLoadBreakdown();
    printVerdictRate();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
