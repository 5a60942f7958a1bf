/*
 * Supplies the classifier with callbacks that pass each failed check on to the program's
 * classifier assertion reporter. The callbacks hold no state, so a clone is just a new instance.
 */
#include "app/ClassifierCallbackFactoryImpl.h"

#include "support/debug/ClassifierAssertion.h"

namespace {

class AssertionHandlerCallback : public brindle::classifier::Callback {
  public:
    void assertionFailed(const std::string& expression, const std::string& description,
                         const std::string& file, std::uint32_t line) override {
        // The four values are forwarded unchanged.
        debug::reportClassifierAssertion(expression, description, file, line);
    }
    std::unique_ptr<Callback> clone() const override { return std::make_unique<AssertionHandlerCallback>(); }
};

}  // namespace

std::unique_ptr<brindle::classifier::Callback> ClassifierCallbackFactoryImpl::createCallback() {
    return std::make_unique<AssertionHandlerCallback>();
}
