/*
 * Keeps one token distribution per class name in an ordered map, and trains, untrains, classifies
 * and saves over that map. Text calls first parse into a fresh distribution. Training and
 * untraining then visit the message's tokens through one forEach shape, so distributions and keyed
 * token lists share a path; classification turns a distribution into keyed tokens for the same
 * reason. Saved data is the version, the class count, then each class's name and distribution,
 * read back into a cleared map. Internal checks report through the owned callback and let the
 * operation go on, while misuse throws ClassifierException.
 */
#include "classifier/ClassifierImpl.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "classifier/DefaultCallback.h"
#include "classifier/LogScorer.h"
#include "classifier/TrainingDataReader.h"
#include "support/database/DatabaseReader.h"
#include "support/database/DatabaseWriter.h"
#include "support/exceptions/Exceptions.h"
#include "support/io/MemoryReadFile.h"
#include "support/util/FixedStream.h"

namespace brindle::classifier {
namespace {

using exceptions::ClassifierException;

// Every report carries these as its file and expression; the tests compare reports against these
// exact texts.
constexpr const char* kSource = "ClassifierImpl";
constexpr const char* kExpression = "ClassifierImpl failure";

[[noreturn]] void fail(const util::FixedStream<4096>& text) {
    throw ClassifierException(text.view());
}

}  // namespace

// The factory is used only here: the callback it makes is owned for the classifier's life. The
// parser splits on single spaces into single words cut to kMaxTokenSize bytes.
ClassifierImpl::ClassifierImpl(CallbackFactory* factory)
    : _parser(" ", NgramMessageParserImpl::kSingleWords, kMaxTokenSize),
      _version(ClassifierVersion),
      _callback(factory != nullptr ? factory->createCallback() : std::make_unique<DefaultCallback>()) {}

// The callback is cloned rather than shared, since each classifier owns its own.
ClassifierImpl::ClassifierImpl(const ClassifierImpl& other)
    : Classifier(other),
      _parser(other._parser),
      _version(other._version),
      _callback(other._callback->clone()) {
    // The map holds shared pointers, so copying it would let a clone train the same distributions;
    // each one is copied into a new object instead, which keeps a clone independent.
    for (const auto& [name, distribution] : other._classes) {
        _classes.emplace(name, boost::make_shared<TokenDistributionImpl>(*distribution));
    }
}

ClassifierImpl::~ClassifierImpl() = default;

void ClassifierImpl::swap(Classifier& other) {
    // Only another ClassifierImpl can be swapped with. The cast is checked before anything moves,
    // so a refused swap changes neither side.
    auto* impl = dynamic_cast<ClassifierImpl*>(&other);
    if (impl == nullptr) {
        throw ClassifierException("Trying to swap with a classifier of another implementation.");
    }
    std::swap(_parser, impl->_parser);
    std::swap(_version, impl->_version);
    std::swap(_callback, impl->_callback);
    std::swap(_classes, impl->_classes);
}

std::unique_ptr<Classifier> ClassifierImpl::clone() const {
    // Goes through the private copy constructor, which make_unique could not reach.
    return std::unique_ptr<Classifier>(new ClassifierImpl(*this));
}

bool ClassifierImpl::classExists(const std::string& name) const {
    return _classes.count(name) != 0;
}

void ClassifierImpl::addClass(const std::string& name) {
    // Empty names are refused before the duplicate check.
    if (name.empty()) {
        throw ClassifierException("Trying to add a class with an empty name.");
    }
    if (classExists(name)) {
        util::FixedStream<4096> text;
        text << "Trying to add an already existing class with the name '" << name
             << "'. Use classExists to find out if a class already is added.";
        fail(text);
    }
    // Each new class starts as an empty distribution with the same token-size limit as the parser.
    _classes.emplace(name, boost::make_shared<TokenDistributionImpl>(kMaxTokenSize));
}

void ClassifierImpl::removeClass(const std::string& name) {
    // erase returns how many keys went, so 0 means the name was absent and nothing changed.
    if (_classes.erase(name) == 0) {
        util::FixedStream<4096> text;
        text << "Trying to remove a nonexisting class with the name '" << name << "'.";
        fail(text);
    }
}

TokenDistributionImpl ClassifierImpl::_parse(std::string_view text) const {
    TokenDistributionImpl message(kMaxTokenSize);
    _parser.parse(text, message);
    return message;
}

void ClassifierImpl::train(const std::string& className, std::string_view text) {
    train(className, _parse(text));
}

void ClassifierImpl::untrain(const std::string& className, std::string_view text) {
    untrain(className, _parse(text));
}

// The name check comes before the empty-message check, so an empty name always throws. An empty
// message returns null without a lookup, so training an unknown class with nothing to add is
// accepted. The verb is pasted into the texts, giving "training" and "untraining".
TokenDistributionImpl* ClassifierImpl::_classToChange(const std::string& className, bool emptyMessage,
                                                      const char* verb) {
    util::FixedStream<4096> text;
    if (className.empty()) {
        text << "When " << verb << "ing the classifier the class name must at least have one character.";
        fail(text);
    }
    if (emptyMessage) {
        return nullptr;
    }
    const auto found = _classes.find(className);
    if (found == _classes.end()) {
        text << "Trying to " << verb << " on a class that doesn't exist. Class name '" << className << "'.";
        fail(text);
    }
    return found->second.get();
}

namespace {

/// forEach over a message's keyed tokens, as TokenDistributionImpl::forEach visits its own.
struct KeyedForEach {
    KeyedTokens tokens;

    // Stops and returns false as soon as visit returns false; the rollback in _train uses this to
    // stop after the tokens that were added.
    template <typename Visit>
    bool operator()(Visit&& visit) const {
        for (const KeyedToken& token : tokens) {
            if (!visit(token.token, token.count)) {
                return false;
            }
        }
        return true;
    }
};

// A message whose counts are all 0 is empty, the same as a distribution whose total count is 0.
bool isEmpty(KeyedTokens message) {
    return std::none_of(message.begin(), message.end(),
                        [](const KeyedToken& token) { return token.count > 0; });
}

}  // namespace

template <typename ForEach>
void ClassifierImpl::_train(const std::string& className, bool emptyMessage, const ForEach& forEach) {
    TokenDistributionImpl* const found = _classToChange(className, emptyMessage, "train");
    if (found == nullptr) {
        return;
    }
    TokenDistributionImpl& target = *found;
    // Counts visited tokens, zero-count ones included, so the rollback walk can stop at the same
    // place, since it visits in the same order. The token whose add threw is not counted.
    std::size_t added = 0;
    try {
        forEach([&](std::string_view token, std::uint32_t count) {
            if (count != 0) {
                target.add(token, count);
            }
            ++added;
            return true;
        });
    } catch (const std::bad_alloc&) {
        // Take back exactly what went in; removing allocates nothing, so this cannot fail in turn.
        forEach([&](std::string_view token, std::uint32_t count) {
            if (added == 0) {
                return false;
            }
            --added;
            // Zero counts were never added, and tokens longer than kMaxTokenSize are skipped on
            // the way back.
            if (count != 0 && token.size() <= kMaxTokenSize) {
                target.remove(token, count);
            }
            return true;
        });
        // The class is back as it was, and the allocation failure is passed on.
        throw;
    }
}

template <typename ForEach>
void ClassifierImpl::_untrain(const std::string& className, bool emptyMessage, const ForEach& forEach) {
    TokenDistributionImpl* const found = _classToChange(className, emptyMessage, "untrain");
    if (found == nullptr) {
        return;
    }
    TokenDistributionImpl& target = *found;
    // No rollback here: counts stop at 0, so removing more than was trained is not an error.
    forEach([&](std::string_view token, std::uint32_t count) {
        if (count != 0) {
            target.remove(token, count);
        }
        return true;
    });
}

void ClassifierImpl::train(const std::string& className, const TokenDistributionImpl& message) {
    _train(className, message.getTotalCount() == 0, [&](auto&& visit) { return message.forEach(visit); });
}

void ClassifierImpl::untrain(const std::string& className, const TokenDistributionImpl& message) {
    _untrain(className, message.getTotalCount() == 0, [&](auto&& visit) { return message.forEach(visit); });
}

void ClassifierImpl::train(const std::string& className, KeyedTokens message) {
    _train(className, isEmpty(message), KeyedForEach{message});
}

void ClassifierImpl::untrain(const std::string& className, KeyedTokens message) {
    _untrain(className, isEmpty(message), KeyedForEach{message});
}

// Compacts each class's distribution in turn.
void ClassifierImpl::compact() {
    for (auto& entry : _classes) {
        entry.second->compact();
    }
}

// Classes come out in the map's name order; the tests rely on this when they take getClasses()[1]
// as spam.
ClassifierInfo ClassifierImpl::getInfo() const {
    std::vector<ClassInfo> classes;
    classes.reserve(_classes.size());
    for (const auto& [name, distribution] : _classes) {
        classes.push_back({name, distribution->getDistinctCount(), distribution->getTotalCount()});
    }
    return ClassifierInfo(std::move(classes));
}

std::size_t ClassifierImpl::memoryUsage() const {
    std::size_t bytes = 0;
    for (const auto& entry : _classes) {
        bytes += entry.second->memoryUsage();
    }
    return bytes;
}

void ClassifierImpl::_report(const char* description, std::uint32_t line) const {
    _callback->assertionFailed(kExpression, description, kSource, line);
}

// The three checks are independent: a NaN fails all three and is reported three times, and an
// infinity is reported twice.
void ClassifierImpl::_reportIfNotProbability(double value, const char* description,
                                             std::uint32_t line) const {
    if (!std::isfinite(value)) {
        _report((std::string("A probability is not fininte. ") + description).c_str(), line);
    }
    if (std::isnan(value)) {
        _report((std::string("A probability is not a number. ") + description).c_str(), line);
    }
    if (!(value >= 0.0 && value <= 1.0)) {
        _report((std::string("A probability is not between 0 and 1 inclusive. ") + description).c_str(),
                line);
    }
}

Classification ClassifierImpl::classify(std::string_view text) const {
    return classify(_parse(text));
}

// out is cleared first, so a reused buffer holds only this save. Classes are written in name
// order, so equal content gives equal bytes.
void ClassifierImpl::getTrainingData(io::filesystem::Bytes& out) const {
    out.clear();
    util::database::DatabaseWriter writer(out);
    writer.putPrimitive(_version);
    writer.putPrimitive(static_cast<std::int32_t>(_classes.size()));
    for (const auto& [name, distribution] : _classes) {
        writer.putString(name);
        distribution->writeTo(writer);
    }
}

void ClassifierImpl::setTrainingData(const io::filesystem::Bytes& data) {
    io::filesystem::MemoryReadFile source(data);  // in place: no copy of the largest thing the program holds
    setTrainingData(source);
}

void ClassifierImpl::setTrainingData(io::filesystem::ReadFile& source) {
    // Classes are cleared before anything is read, so every failure, the empty-input one included,
    // leaves no class.
    _classes.clear();
    if (source.remaining() == 0) {
        throw ClassifierException("Trying to set the training data with an empty string.");
    }
    try {
        TrainingDataReader reader(source);
        std::int32_t version = 0;
        reader.getNextPrimitive(version);
        // Only the exact current version is accepted. The text says newer or older, and for older
        // it adds that nothing converts.
        if (version != ClassifierVersion) {
            util::FixedStream<4096> text;
            text << "Trying to set the training data with a version (" << version << ") that is "
                 << (version > ClassifierVersion ? "newer" : "older")
                 << " than the classifiers internal version (" << ClassifierVersion << "). ";
            if (version < ClassifierVersion) {
                text << "No conversion has been implemented yet. ";
            }
            text << "Aborting.";
            fail(text);
        }
        std::int32_t classCount = 0;
        reader.getNextPrimitive(classCount);
        // A negative count is reported, not thrown; the loop below then runs no times and loading
        // carries on.
        if (!(classCount >= 0)) {
            _report("There should be zero or more classes to read from the training data.", 200);
        }
        for (std::int32_t i = 0; i < classCount; ++i) {
            std::string name = reader.getNextString();
            auto distribution = boost::make_shared<TokenDistributionImpl>(kMaxTokenSize);
            distribution->readFrom(reader);
            // A name that occurs twice keeps the later distribution.
            _classes[std::move(name)] = std::move(distribution);
        }
        // Trailing bytes are reported, but the classes read so far stay loaded.
        if (!reader.isAtEnd()) {
            _report("There should exist no more training data at this point.", 209);
        }
    } catch (const exceptions::DatabaseReaderException& e) {
        _classes.clear();
        util::FixedStream<4096> text;
        text << "The data that the Classifier is being set with seems to be corrupt. " << e.what();
        fail(text);
    } catch (...) {
        _classes.clear();
        throw;
    }
}

}  // namespace brindle::classifier

namespace brindle::classifier {

// The tokens are copied into keyed form, so both classify forms run the same code and give
// bit-identical results.
Classification ClassifierImpl::classify(const TokenDistributionImpl& message) const {
    std::vector<KeyedToken> tokens;
    tokens.reserve(message.getDistinctCount());
    message.forEach([&](std::string_view token, std::uint32_t count) {
        tokens.push_back(KeyedToken::of(token, count));
        return true;
    });
    return classify(KeyedTokens(tokens));
}

Classification ClassifierImpl::classify(KeyedTokens message) const {
    if (_classes.empty()) {
        throw ClassifierException("Trying to classify a text before any classes have been added!");
    }
    std::vector<const TokenDistributionImpl*> classes;
    classes.reserve(_classes.size());
    double total = 0;
    // total is the sum of every class's total count; this amount of training sets L.
    for (const auto& entry : _classes) {
        classes.push_back(entry.second.get());
        total += entry.second->getTotalCount();
    }
    const std::vector<double> scores = LogScorer(classes).score(message);
    const std::size_t n = scores.size();

    // The log scores are stretched into [L, 0], a range that widens with the amount of training: with
    // little training the weights stay close together, however many tokens the message has.
    double r = 0;
    // r ends as the smaller of 0 and the lowest score minus 1. It is below 0 whenever any score is
    // below 1, for example when every score is 0.
    for (const double s : scores) {
        r = std::min(r, s - 1);
    }
    std::vector<double> weights(n, 1.0);
    if (r < 0) {
        // With total 5, L = 9·log10(0.2) ≈ −6.29; with r = −5 from a score of −4, f ≈ 1.258, so
        // that score maps to e ≈ −5.03. A negative score s sits above r, so it maps into (L, 0).
        // With no training, L and f are 0 and every weight stays 1.
        const double L = total > 0 ? 9 * std::log10(1 / total) : 0;
        const double f = L / r;
        for (std::size_t i = 0; i < n; ++i) {
            // A score of exactly 0 keeps weight 1, which is 10^0.
            if (scores[i] == 0) {
                continue;
            }
            const double e = scores[i] * f;
            if (!(L <= e && e <= 0)) {
                _report("Mapping log10(p) to p is out of bounds.", 371);
            }
            weights[i] = std::pow(10.0, e);
            _reportIfNotProbability(weights[i], "One of the rescaled probabilities are not valid.", 374);
        }
    }

    Classification result;
    double sum = 0;
    std::size_t k = 0;
    for (const auto& entry : _classes) {
        // ratio = 1 + Σ w_i/w_k over the other classes, so 1/ratio = w_k/Σw, the class's share of
        // all weights. With equal weights, each of n classes gets 1/n.
        double ratio = 1;
        for (std::size_t i = 0; i < n; ++i) {
            if (i == k) {
                continue;
            }
            ratio += weights[i] / weights[k];
            if (!std::isfinite(ratio)) {
                _report("r is not finite.", 390);
            }
            if (std::isnan(ratio)) {
                _report("r is nan.", 391);
            }
        }
        const double probability = 1 / ratio;
        _reportIfNotProbability(probability, "One of the calculated class probabilities are not valid.", 402);
        // The map is filled in the same name order it sorts by, so each insert goes at the end.
        result.emplace_hint(result.end(), entry.first, probability);
        sum += probability;
        ++k;
    }
    // A sum of 0 is let through; otherwise the shares must add to 1 within 0.0001.
    if (!(sum == 0 || (sum > 0.9999 && sum < 1.0001))) {
        _report("The probability should be very close to 1", 407);
    }
    return result;
}

}  // namespace brindle::classifier
