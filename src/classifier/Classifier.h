#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "classifier/ClassifierInfo.h"
#include "support/io/Bytes.h"

namespace brindle::classifier {

/// Class name -> probability, one entry per class, ordered by name.
using Classification = std::map<std::string, double>;

/// A self-learning text classifier over named classes. Misuse and corrupt training data raise
/// exceptions::ClassifierException.
class Classifier {
  public:
    virtual ~Classifier() = default;

    /// Exchanges the whole state with another classifier of the same implementation.
    virtual void swap(Classifier& other) = 0;
    virtual std::unique_ptr<Classifier> clone() const = 0;

    virtual bool classExists(const std::string& name) const = 0;
    virtual void addClass(const std::string& name) = 0;
    virtual void removeClass(const std::string& name) = 0;

    /// Adds the tokens of `text` to the class.
    virtual void train(const std::string& className, std::string_view text) = 0;
    /// Takes the tokens of `text` away from the class; counts never go below 0.
    virtual void untrain(const std::string& className, std::string_view text) = 0;
    virtual void compact() = 0;
    virtual Classification classify(std::string_view text) const = 0;
    virtual ClassifierInfo getInfo() const = 0;

    /// Clears `out` and writes the whole classifier into it; the classifier is unchanged.
    virtual void getTrainingData(io::filesystem::Bytes& out) const = 0;
    /// Replaces every class by those of `data`; on failure no class is left.
    virtual void setTrainingData(const io::filesystem::Bytes& data) = 0;

  protected:
    Classifier() = default;
    Classifier(const Classifier&) = default;
    Classifier& operator=(const Classifier&) = default;
};

}  // namespace brindle::classifier
