#pragma once

namespace util::observer {

class Observable;

/// Told of every change of an Observable it is registered with.
class Observer {
  public:
    virtual ~Observer() = default;
    virtual void update(Observable& notifier) = 0;
};

}  // namespace util::observer
