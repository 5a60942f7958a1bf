#pragma once

#include <memory>

#include "classifier/Callback.h"

namespace brindle::classifier {

/// Makes the Callback a classifier owns; the application's routes reports to its assertion handler.
class CallbackFactory {
  public:
    virtual ~CallbackFactory() = default;
    virtual std::unique_ptr<Callback> createCallback() = 0;

  protected:
    CallbackFactory() = default;
    CallbackFactory(const CallbackFactory&) = default;
    CallbackFactory& operator=(const CallbackFactory&) = default;
};

}  // namespace brindle::classifier
