// Fatal-error routines: the minimal report, until the full crash handler is in place.
#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include "Base/Rtl/Assert.h"

void ErrAssert(const char* expr, const char* file, int line) {
    std::fprintf(stderr, "Assertion: %s\r\n%s(%d)\r\n", expr, file ? file : __FILE__, line);
    std::fflush(stderr);
    _exit(1);
}

void ExeFatalf(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    ErrAssert(text, nullptr, 0);
}
