// Assertions that throw instead of aborting.
//
// A broken precondition stops the operation with EAssertionFailed whose message is
// "<message> (<file>, line <n>)". The library never aborts the process: a caller (or a test) can
// catch it and go on.
#pragma once

#include <string>

#include <tovaro/base/Exceptions.h>

namespace tovaro {

// Where an assertion was written. TSourceLocation would do, but clang 14 (the fuzzing
// compiler) cannot use this libstdc++'s version of it; the builtins work in both compilers.
struct TSourceLocation {
    const char* file;
    unsigned line;
    static constexpr TSourceLocation current(const char* file = __builtin_FILE(),
                                             unsigned line = __builtin_LINE()) {
        return {file, line};
    }
    const char* file_name() const { return file; }
    unsigned line_number() const { return line; }
};

[[noreturn]] void AssertionFailed(const std::string& message,
                                  const TSourceLocation& where = TSourceLocation::current());

inline void Assert(bool condition, const char* message = "Assertion failed",
                   const TSourceLocation& where = TSourceLocation::current()) {
    if (!condition) AssertionFailed(message, where);
}

}  // namespace tovaro
