// Chains of buffer stages.
#include "Base/Services/StageChain.h"

u32 BufferStageChain(u32 bytes, const void* data, u32 first, u32 end, const BufferStageProc* stages,
                     void* context, TArray<u8>* output) {
    TArray<u8> buffers[2];
    u32 inBytes = bytes;
    const void* inData = data;
    u32 next = 0;
    u32 index = first;
    for (; index < end && stages[index]; ++index) {
        TArray<u8>* out = &buffers[next];
        out->SetCount(0);
        if (!stages[index](inBytes, inData, context, out))
            break;
        inBytes = out->Count();
        inData = out->Ptr();
        next ^= 1;
    }
    // Set copies safely even when the input is the output array itself.
    output->Set((const u8*)inData, inBytes);
    return index;
}
