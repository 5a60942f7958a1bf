#include "support/debug/AssertionHandler.h"

namespace debug {
namespace {

// The single global slot; set and cleared on the main thread only.
AssertionHandler* gHandler = nullptr;

}  // namespace

AssertionHandler::~AssertionHandler() = default;

bool AssertionHandler::shouldBreak() const {
    return false;
}

AssertionHandler* installedAssertionHandler() {
    return gHandler;
}

AssertionHandlerInitializer::AssertionHandlerInitializer(AssertionHandler& handler) {
    gHandler = &handler;
}

AssertionHandlerInitializer::~AssertionHandlerInitializer() {
    gHandler = nullptr;
}

}  // namespace debug
