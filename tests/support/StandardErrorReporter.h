/*
 * Prints reports to standard error for benchmarks, keeping their output to failures only. Success
 * and plain messages are discarded.
 */
#pragma once

#include <cstdio>
#include <string>

#include "support/exceptions/Exception.h"
#include "support/interaction/ExceptionReporter.h"

namespace testsupport {

/// A reporter for benchmarks: failures go to standard error, successes and messages nowhere.
class StandardErrorReporter : public util::interaction::ExceptionReporter {
  public:
    void reportError(const std::string& text) override { std::fprintf(stderr, "error: %s\n", text.c_str()); }
    void reportSuccess(const std::string&) override {}
    void reportMessage(const std::string&) override {}
    // Source file and line are dropped, so output reads like "load: bad header".
    void report(const exceptions::Exception& e, const std::string& method, const std::string&, int) override {
        std::fprintf(stderr, "%s: %s\n", method.c_str(), e.what());
    }
    void report(const std::string& method, const std::string&, int) override {
        std::fprintf(stderr, "%s: unknown failure\n", method.c_str());
    }
};

}  // namespace testsupport
