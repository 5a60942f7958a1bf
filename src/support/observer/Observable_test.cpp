/*
 * Checks that Observable registers each observer once, notifies in registration order, and drops
 * an observer on removal, even when removal is repeated.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/observer/Observable.h"

namespace {

using util::observer::Observable;
using util::observer::Observer;

// Appends its id to a shared log on each update, so the log shows the order of the calls.
struct Recorder : Observer {
    Recorder(std::vector<int>& log, int id) : _log(log), _id(id) {}
    void update(Observable&) override { _log.push_back(_id); }
    std::vector<int>& _log;
    int _id;
};

TEST(ObservableTest, NotifiesEachObserverOnceInRegistrationOrder) {
    std::vector<int> log;
    Recorder first(log, 1), second(log, 2);
    Observable observable;
    observable.addObserver(second);
    observable.addObserver(first);
    // Adding the same observer again changes nothing, so the log holds 2 and then 1.
    observable.addObserver(second);
    observable.notify();
    EXPECT_EQ(log, (std::vector<int>{2, 1}));

    observable.removeObserver(second);
    // Removing an observer that is no longer registered does nothing.
    observable.removeObserver(second);
    log.clear();
    observable.notify();
    EXPECT_EQ(log, (std::vector<int>{1}));
}

}  // namespace
