#pragma once

// Test helper (header only): the text of the exception a call raises.

#include <string>

namespace brindle::classifier::testing {

/// The what() of the ExceptionType that `call` throws, or "no exception".
template <typename ExceptionType, typename Call>
std::string failureText(Call call) {
    try {
        call();
    } catch (const ExceptionType& e) {
        return e.what();
    }
    return "no exception";
}

}  // namespace brindle::classifier::testing
