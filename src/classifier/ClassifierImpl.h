#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "classifier/Callback.h"
#include "classifier/CallbackFactory.h"
#include "classifier/Classifier.h"
#include "classifier/NgramMessageParserImpl.h"
#include "classifier/TokenDistributionImpl.h"
#include "support/io/ReadFile.h"

namespace brindle::classifier {

/// The multi-class classifier: one TokenDistributionImpl per named class (held by shared pointer),
/// trained and untrained with the token counts of messages, and a classification that gives every
/// class a probability from the log-likelihoods of the message's known tokens, rescaled by the amount
/// of training (docs/classifier.md).
///
/// Text forms parse with the owned parser (space-delimited words cut to 30 bytes); the distribution
/// forms take a parsed message. Failed internal checks go to the owned Callback and do not stop the
/// operation. The application keeps one, used from its UI thread only; nothing locks.
class ClassifierImpl : public Classifier {
  public:
    static constexpr std::int32_t ClassifierVersion = 3;
    static constexpr std::uint32_t kMaxTokenSize = 30;

    /// Without a factory, checks go to a DefaultCallback (standard output).
    explicit ClassifierImpl(CallbackFactory* factory = nullptr);
    ~ClassifierImpl() override;
    ClassifierImpl& operator=(const ClassifierImpl&) = delete;

    void swap(Classifier& other) override;
    std::unique_ptr<Classifier> clone() const override;

    bool classExists(const std::string& name) const override;
    void addClass(const std::string& name) override;
    void removeClass(const std::string& name) override;

    void train(const std::string& className, std::string_view text) override;
    void untrain(const std::string& className, std::string_view text) override;
    /// Adds the message's counts to the class. Memory exhaustion takes back what was added and is
    /// passed on.
    void train(const std::string& className, const TokenDistributionImpl& message);
    void untrain(const std::string& className, const TokenDistributionImpl& message);
    /// The same for a message's distinct tokens (Mail::getTokens): no lanes are built for the message.
    void train(const std::string& className, KeyedTokens message);
    void untrain(const std::string& className, KeyedTokens message);

    void compact() override;
    Classification classify(std::string_view text) const override;
    Classification classify(const TokenDistributionImpl& message) const;
    /// The same for a message's distinct tokens, grouped by length as Mail::getTokens gives them; the
    /// same probabilities, bit for bit, as for a distribution of those tokens.
    Classification classify(KeyedTokens message) const;
    ClassifierInfo getInfo() const override;

    void getTrainingData(io::filesystem::Bytes& out) const override;
    void setTrainingData(const io::filesystem::Bytes& data) override;
    /// The same, read from the file as it goes: the lanes are filled straight from it, so loading needs
    /// no copy of the whole file beside them (io::filesystem::OpenFile::open). Read failures of the
    /// file are passed on, the classes left empty.
    void setTrainingData(io::filesystem::ReadFile& source);

    /// Bytes held by the class distributions' records and recent maps.
    std::size_t memoryUsage() const;

  private:
    using Classes = std::map<std::string, boost::shared_ptr<TokenDistributionImpl>>;

    ClassifierImpl(const ClassifierImpl& other);

    TokenDistributionImpl _parse(std::string_view text) const;
    /// The class that train/untrain ("train" or "untrain" as `verb`) changes, or null when the message
    /// is empty; misuse throws the texts of that operation.
    TokenDistributionImpl* _classToChange(const std::string& className, bool emptyMessage, const char* verb);
    /// Adds (train) or removes the counts that `forEach` visits (a distribution's forEach, or the same
    /// over keyed tokens).
    template <typename ForEach>
    void _train(const std::string& className, bool emptyMessage, const ForEach& forEach);
    template <typename ForEach>
    void _untrain(const std::string& className, bool emptyMessage, const ForEach& forEach);
    void _report(const char* description, std::uint32_t line) const;
    void _reportIfNotProbability(double value, const char* description, std::uint32_t line) const;

    NgramMessageParserImpl _parser;
    std::int32_t _version;
    std::unique_ptr<Callback> _callback;
    Classes _classes;
};

}  // namespace brindle::classifier
