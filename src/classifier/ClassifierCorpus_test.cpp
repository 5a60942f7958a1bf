// The classifier on the public SpamAssassin corpus against figures taken from the engine before its
// speed work: the training data must stay byte for byte the same and every probability bit for bit,
// however the work inside is done. A changed figure here means a changed stored format or score.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "classifier/ClassifierImpl.h"
#include "support/Corpus.h"

namespace brindle::classifier {
namespace {

// FNV-1a, 64 bits: a fingerprint of bytes and of the probabilities' bit patterns.
class Fingerprint {
  public:
    void add(const char* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            _hash = (_hash ^ static_cast<unsigned char>(data[i])) * 0x100000001b3ULL;
        }
    }
    void add(double value) {
        const auto bits = std::bit_cast<std::uint64_t>(value);
        add(reinterpret_cast<const char*>(&bits), sizeof bits);
    }
    std::uint64_t value() const { return _hash; }

  private:
    std::uint64_t _hash = 0xcbf29ce484222325ULL;
};

std::vector<std::string> read(const char* group) {
    std::vector<std::string> texts;
    for (const std::string& path : testsupport::Corpus::messages(group)) {
        texts.push_back(testsupport::Corpus::read(path));
    }
    return texts;
}

std::uint64_t trainingDataFingerprint(const ClassifierImpl& classifier) {
    io::filesystem::Bytes data;
    classifier.getTrainingData(data);
    Fingerprint fingerprint;
    fingerprint.add(data.data(), data.size());
    return fingerprint.value();
}

// Trained class by class and saved, then every test message classified, and again by a classifier
// restored from the saved training data.
TEST(ClassifierCorpusTest, TrainingDataAndProbabilitiesStayAsTheyWere) {
    ClassifierImpl classifier;
    classifier.addClass("good");
    classifier.addClass("spam");
    for (const std::string& text : read("spam-1")) {
        classifier.train("spam", text);
    }
    for (const std::string& text : read("easy-ham-1")) {
        classifier.train("good", text);
    }
    EXPECT_EQ(trainingDataFingerprint(classifier), 0x311927535eb7d8a9ULL);
    classifier.compact();

    std::vector<std::string> tests = read("spam-2");
    for (std::string& text : read("hard-ham-1")) {
        tests.push_back(std::move(text));
    }
    Fingerprint trained;
    for (const std::string& text : tests) {
        for (const auto& [name, probability] : classifier.classify(text)) {
            trained.add(probability);
        }
    }
    EXPECT_EQ(trained.value(), 0x469f1a276be186d7ULL);

    io::filesystem::Bytes data;
    classifier.getTrainingData(data);
    ClassifierImpl restored;
    restored.setTrainingData(data);
    Fingerprint settled;
    for (const std::string& text : tests) {
        for (const auto& [name, probability] : restored.classify(text)) {
            settled.add(probability);
        }
    }
    EXPECT_EQ(settled.value(), trained.value());
}

// As users train: each message of easy-ham-2 and spam-2, interleaved, is classified and then trained
// (the Training Arena), the classifier saved every 200 messages, so that classification meets
// class lanes with tokens not yet merged into their records as the application does.
TEST(ClassifierCorpusTest, ClassifyThenTrainStaysAsItWas) {
    const std::vector<std::string> ham = read("easy-ham-2");
    const std::vector<std::string> spam = read("spam-2");
    ClassifierImpl classifier;
    classifier.addClass("good");
    classifier.addClass("spam");
    Fingerprint probabilities;
    io::filesystem::Bytes saved;
    for (std::size_t i = 0; i < ham.size() || i < spam.size(); ++i) {
        for (const auto* group : {&ham, &spam}) {
            if (i >= group->size()) {
                continue;
            }
            const std::string& text = (*group)[i];
            for (const auto& [name, probability] : classifier.classify(text)) {
                probabilities.add(probability);
            }
            classifier.train(group == &ham ? "good" : "spam", text);
        }
        if (i % 100 == 99) {
            classifier.compact();
            classifier.getTrainingData(saved);
        }
    }
    EXPECT_EQ(probabilities.value(), 0xfaf7723637774f34ULL);
    EXPECT_EQ(trainingDataFingerprint(classifier), 0xd11d969d3be22253ULL);
}

}  // namespace
}  // namespace brindle::classifier
