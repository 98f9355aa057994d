// Assertions that throw instead of aborting.
//
// A broken precondition stops the operation with EAssertionFailed whose message is
// "<message> (<file>, line <n>)". The library never aborts the process: a caller (or a test) can
// catch it and go on.
#pragma once

#include <source_location>
#include <string>

#include "base/Exceptions.h"

namespace tovaro {

[[noreturn]] void AssertionFailed(const std::string& message,
                                  const std::source_location& where = std::source_location::current());

inline void Assert(bool condition, const char* message = "Assertion failed",
                   const std::source_location& where = std::source_location::current()) {
    if (!condition) AssertionFailed(message, where);
}

}  // namespace tovaro
