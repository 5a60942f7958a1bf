#pragma once

#include <utility>
#include <vector>

#include "classifier/ClassInfo.h"

namespace brindle::classifier {

/// The classes of a classifier, in class-name order, with their token numbers.
class ClassifierInfo {
  public:
    ClassifierInfo() = default;
    explicit ClassifierInfo(std::vector<ClassInfo> classes) : _classes(std::move(classes)) {}

    const std::vector<ClassInfo>& getClasses() const& { return _classes; }
    /// On a temporary (`classifier.getInfo().getClasses()`) the vector is moved out, so that a range-for
    /// over it does not dangle.
    std::vector<ClassInfo> getClasses() && { return std::move(_classes); }

  private:
    std::vector<ClassInfo> _classes;
};

}  // namespace brindle::classifier
