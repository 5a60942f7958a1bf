// The classifier on the public SpamAssassin corpus: trained on spam-1 and easy-ham-1 through the text
// form of train, then classifying spam-2 and easy-ham-2 through the text form of classify.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "classifier/ClassifierImpl.h"
#include "support/Corpus.h"

namespace {

using brindle::classifier::ClassifierImpl;

// Holds a group's messages with the sum of their sizes, and the byte total feeds the MB/s
// counters.
struct Texts {
    std::vector<std::string> messages;
    std::size_t bytes = 0;
};

// Reads every message of each named group in the order listed and adds each message's size to
// `bytes`; an empty list gives no messages and 0 bytes.
Texts load(std::initializer_list<const char*> groups) {
    Texts texts;
    for (const char* group : groups) {
        for (const std::string& path : testsupport::Corpus::messages(group)) {
            texts.messages.push_back(testsupport::Corpus::read(path));
            texts.bytes += texts.messages.back().size();
        }
    }
    return texts;
}

// Each of the three sets is a function-local static, read from disk once on first call and shared
// by every later benchmark; the benchmarks call these before their timed loops, so reading stays
// untimed.
const Texts& spamTraining() {
    static const Texts texts = load({"spam-1"});
    return texts;
}
const Texts& hamTraining() {
    static const Texts texts = load({"easy-ham-1"});
    return texts;
}
const Texts& testSet() {
    static const Texts texts = load({"spam-2", "easy-ham-2"});
    return texts;
}

// Builds a new classifier from both training sets each call; the two classes are added before any
// training, and BM_Train times all of it, including construction and compact.
std::unique_ptr<ClassifierImpl> train() {
    auto classifier = std::make_unique<ClassifierImpl>();
    classifier->addClass("good");
    classifier->addClass("spam");
    for (const std::string& text : spamTraining().messages) {
        classifier->train("spam", text);
    }
    for (const std::string& text : hamTraining().messages) {
        classifier->train("good", text);
    }
    classifier->compact();  // as the application does before saving
    return classifier;
}

// Trained once on first call and kept for the whole process; the classify, memory and
// training-data benchmarks all read this one instance through a const reference.
const ClassifierImpl& trained() {
    static const std::unique_ptr<ClassifierImpl> classifier = train();
    return *classifier;
}

// Passes iterations times the per-pass totals with kIsRate, which divides by elapsed time: 3
// iterations over 100 messages in 0.6 s reports 500 messages/s.
void setRates(benchmark::State& state, std::size_t messages, std::size_t bytes) {
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["messages/s"] = benchmark::Counter(iterations * messages, benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(iterations * bytes / 1e6, benchmark::Counter::kIsRate);
}

void BM_Train(benchmark::State& state) {
    const std::size_t messages = spamTraining().messages.size() + hamTraining().messages.size();
    const std::size_t bytes = spamTraining().bytes + hamTraining().bytes;
    for (auto _ : state) {
        // The returned classifier is destroyed at the end of this statement, so each iteration
        // also times its destruction.
        benchmark::DoNotOptimize(train());
    }
    setRates(state, messages, bytes);
}
BENCHMARK(BM_Train)->Unit(benchmark::kMillisecond);

void BM_Classify(benchmark::State& state) {
    const ClassifierImpl& classifier = trained();
    const Texts& texts = testSet();
    std::size_t spam = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter reports the count from the last pass only.
        spam = 0;
        for (const std::string& text : texts.messages) {
            // A message counts as spam only when its "spam" probability is strictly above 0.5, so
            // exactly 0.5 counts as good; `at` throws if the result has no "spam" entry.
            spam += classifier.classify(text).at("spam") > 0.5 ? 1 : 0;
        }
    }
    setRates(state, texts.messages.size(), texts.bytes);
    // Share of the mixed spam-2 and easy-ham-2 test set that was called spam.
    state.counters["spam share"] = static_cast<double>(spam) / static_cast<double>(texts.messages.size());
}
BENCHMARK(BM_Classify)->Unit(benchmark::kMillisecond);

// The part of classification that cuts the text into a token distribution.
void BM_Parse(benchmark::State& state) {
    const Texts& texts = testSet();
    // Built once outside the loop, with the classifier's own maximum token size, so only the
    // parsing is timed.
    const brindle::classifier::NgramMessageParserImpl parser(" ", 1, ClassifierImpl::kMaxTokenSize);
    for (auto _ : state) {
        for (const std::string& text : texts.messages) {
            // A new distribution for each message keeps counts from piling up across messages.
            brindle::classifier::TokenDistributionImpl message(ClassifierImpl::kMaxTokenSize);
            parser.parse(text, message);
            benchmark::DoNotOptimize(message.getTotalCount());
        }
    }
    setRates(state, texts.messages.size(), texts.bytes);
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_Memory(benchmark::State& state) {
    const ClassifierImpl& classifier = trained();
    std::size_t distinct = 0, tokenBytes = 0;
    for (const auto& info : classifier.getInfo().getClasses()) {
        // The distinct-token counts are summed over both classes.
        distinct += info.distinctTokens;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(classifier.memoryUsage());
    }
    // The training data is serialized once after the loop, only to report its size.
    io::filesystem::Bytes data;
    classifier.getTrainingData(data);
    tokenBytes = data.size();
    state.counters["distinct tokens"] = static_cast<double>(distinct);
    state.counters["bytes/token"] =
        static_cast<double>(classifier.memoryUsage()) / static_cast<double>(distinct);
    state.counters["training data bytes"] = static_cast<double>(tokenBytes);
}
BENCHMARK(BM_Memory);

void BM_GetTrainingData(benchmark::State& state) {
    const ClassifierImpl& classifier = trained();
    io::filesystem::Bytes data;
    // The same buffer is refilled on every iteration, and the rate uses its final size.
    for (auto _ : state) {
        classifier.getTrainingData(data);
        benchmark::DoNotOptimize(data.data());
    }
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * data.size() / 1e6,
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GetTrainingData)->Unit(benchmark::kMillisecond);

void BM_SetTrainingData(benchmark::State& state) {
    io::filesystem::Bytes data;
    trained().getTrainingData(data);
    ClassifierImpl classifier;
    for (auto _ : state) {
        // The same classifier is loaded with the same data on every iteration.
        classifier.setTrainingData(data);
    }
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * data.size() / 1e6,
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SetTrainingData)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
