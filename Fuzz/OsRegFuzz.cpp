// The registry's text store: any bytes parse without harm, and what is written back reads
// as the same store.
#include <cstdint>
#include <cstdlib>

#include "Base/Os/Linux/OsRegStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OsRegStore store;
    OsRegParse((const char*)data, size, &store);
    std::string once = OsRegFormat(store);
    OsRegStore again;
    if (OsRegParse(once.data(), once.size(), &again) != 0)
        abort();
    if (OsRegFormat(again) != once)
        abort();
    return 0;
}
