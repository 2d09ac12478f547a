// Assertions and fatal errors. A failed assertion writes the crash report and ends the
// process with exit code 1; nothing is thrown. Data from outside the program must never
// reach an assertion: it is refused and returned as a result instead.
#pragma once

#include "Base/Rtl/Types.h"

[[noreturn]] void ErrAssert(const char* expr, const char* file, int line);
[[noreturn]] void ExeFatalf(const char* format, ...) __attribute__((format(printf, 1, 2)));

#define ASSERT(expr) ((expr) ? (void)0 : ErrAssert(#expr, __FILE__, __LINE__))
#define ASSERTMSG(expr, text) ((expr) ? (void)0 : ErrAssert(text, __FILE__, __LINE__))
// An enumerated value with no case: "No valid case for switch variable 'name'".
#define ASSERT_SWITCH(var) ErrAssert("No valid case for switch variable '" #var "'", __FILE__, __LINE__)
