#pragma once

#include <vector>

#include "support/observer/Observer.h"

namespace util::observer {

/// Keeps observers in registration order, each at most once, and tells them of changes in that order.
/// Observers are referenced, not owned; they remove themselves before they go away.
class Observable {
  public:
    virtual ~Observable() = default;

    /// Appends the observer unless it is already registered.
    virtual void addObserver(Observer& observer);
    /// Removes the observer's registration, if any.
    virtual void removeObserver(Observer& observer);
    /// Calls update(*this) on every observer, in registration order.
    virtual void notify();

  private:
    std::vector<Observer*> _observers;
};

}  // namespace util::observer
