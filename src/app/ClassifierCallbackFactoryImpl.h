#pragma once

#include <memory>

#include "classifier/CallbackFactory.h"

/// Gives the classifier callbacks that hand its failed checks to the program's assertion handler (the
/// SpamAssertionHandler that start-up installs), so they are shown and logged like every other
/// assertion.
class ClassifierCallbackFactoryImpl : public brindle::classifier::CallbackFactory {
  public:
    std::unique_ptr<brindle::classifier::Callback> createCallback() override;
};
