// The road's kept content (Tools/Sandbox/SbRoadContent.h) from outside bytes, under the key "k":
// refused, or read whole, in which case what it writes again reads back as the same content.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Tools/Sandbox/SbRoadContent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes((const char*)data, size);
    SbRoadContent content;
    if (!SbRoadContentRead(bytes, "k", &content))
        return 0;
    const std::string written = SbRoadContentWrite("k", content);
    SbRoadContent again;
    if (!SbRoadContentRead(written, "k", &again) || SbRoadContentWrite("k", again) != written)
        abort();
    return 0;
}
