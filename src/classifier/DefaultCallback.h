#pragma once

#include <iosfwd>

#include "classifier/Callback.h"

namespace brindle::classifier {

/// The callback of a classifier built without a factory: writes the report to standard output (or the
/// given stream, for tests), each line flushed.
class DefaultCallback : public Callback {
  public:
    static constexpr const char* kSupportAddress = "support@yarrowspamfilter.org";

    DefaultCallback();
    explicit DefaultCallback(std::ostream& out) : _out(&out) {}

    void assertionFailed(const std::string& expression, const std::string& description,
                         const std::string& file, std::uint32_t line) override;
    std::unique_ptr<Callback> clone() const override;

  private:
    std::ostream* _out;
};

}  // namespace brindle::classifier
