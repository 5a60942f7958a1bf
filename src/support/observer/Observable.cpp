#include "support/observer/Observable.h"

#include <algorithm>

namespace util::observer {

void Observable::addObserver(Observer& observer) {
    if (std::find(_observers.begin(), _observers.end(), &observer) == _observers.end()) {
        _observers.push_back(&observer);
    }
}

void Observable::removeObserver(Observer& observer) {
    const auto found = std::find(_observers.begin(), _observers.end(), &observer);
    if (found != _observers.end()) {
        _observers.erase(found);
    }
}

void Observable::notify() {
    // A copy, so that an observer may remove itself while being told.
    const std::vector<Observer*> observers = _observers;
    for (Observer* observer : observers) {
        observer->update(*this);
    }
}

}  // namespace util::observer
