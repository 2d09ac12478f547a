// Under the fuzzing engine, a crash is reported by the sanitizer and the engine, which keeps
// the input that caused it; the program's own crash report would end the process first.
#include "Base/Os/Linux/Exe/ErrDump/Err.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ErrRestoreHandlers();
    return 0;
}
