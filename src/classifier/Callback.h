#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace brindle::classifier {

/// Receives the classifier's failed internal checks; the classifier goes on after reporting.
class Callback {
  public:
    virtual ~Callback() = default;
    virtual void assertionFailed(const std::string& expression, const std::string& description,
                                 const std::string& file, std::uint32_t line) = 0;
    virtual std::unique_ptr<Callback> clone() const = 0;

  protected:
    Callback() = default;
    Callback(const Callback&) = default;
    Callback& operator=(const Callback&) = default;
};

}  // namespace brindle::classifier
