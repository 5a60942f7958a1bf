// Feeds arbitrary bytes to setTrainingData. Accepted data must survive write -> read -> write byte for
// byte and classify; rejected data must leave no class behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "classifier/ClassifierImpl.h"
#include "support/exceptions/Exceptions.h"

namespace {

class SilentCallback : public brindle::classifier::Callback {
  public:
    void assertionFailed(const std::string&, const std::string&, const std::string&, std::uint32_t) override {
    }
    std::unique_ptr<Callback> clone() const override { return std::make_unique<SilentCallback>(); }
};

class SilentFactory : public brindle::classifier::CallbackFactory {
  public:
    std::unique_ptr<brindle::classifier::Callback> createCallback() override {
        return std::make_unique<SilentCallback>();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SilentFactory factory;
    brindle::classifier::ClassifierImpl classifier(&factory);
    const io::filesystem::Bytes input(reinterpret_cast<const char*>(data),
                                      reinterpret_cast<const char*>(data) + size);
    try {
        classifier.setTrainingData(input);
    } catch (const exceptions::ClassifierException&) {
        if (!classifier.getInfo().getClasses().empty()) {
            std::abort();
        }
        return 0;
    }
    io::filesystem::Bytes first, second;
    classifier.getTrainingData(first);
    brindle::classifier::ClassifierImpl again(&factory);
    again.setTrainingData(first);
    again.getTrainingData(second);
    if (first != second) {
        std::abort();
    }
    if (!classifier.getInfo().getClasses().empty()) {
        // The input's own bytes as a text: its words can meet the stored tokens.
        classifier.classify(std::string_view(reinterpret_cast<const char*>(data), size));
        classifier.compact();
    }
    return 0;
}
