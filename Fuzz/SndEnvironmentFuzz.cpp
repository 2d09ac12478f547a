// Reverb environment files through the environments loader; every record then through the
// listener record's clamp, as a blend takes them.
#include <cstddef>
#include <cstdint>

#include "Engine/Sound/SndReverb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    SndLoadReverbProfileData(data, (u32)size);
    for (u32 i = 0; i < SndReverbEnvironmentCount(); ++i) {
        SndReverbRecord record = *SndReverbEnvironment(i);
        SndReverbClamp(&record);
    }
    SndReverbFreeEnvironments();
    return 0;
}
