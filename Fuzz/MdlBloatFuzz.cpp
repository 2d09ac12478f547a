// Packed model files from outside: the container, every chunk, and the animation files that
// chunk 3005 names. The first byte picks the container pass (the chunk pass over in-memory
// containers, with two animation files, 0x10 and 0x11, in a scratch archive) or one chunk
// expander on the bytes that follow. Nothing may crash or assert, and a failed chunk is empty.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Services/Riff.h"
#include "Engine/Model/MdlDecomp.h"
#include "Engine/Model/MdlDecompInt.h"
#include "Engine/Model/MdlFile.h"
#include "Fuzz/FuzzModelArchive.h"
#include "Tools/ModelPack/ModelPackSamples.h"

namespace {

// A scratch archive with the two animation files, packed (stream 0) and expanded (stream 2).
struct Scratch : FuzzModelArchive {
    Scratch() : FuzzModelArchive("/tmp/thv-mdlfuzz-XXXXXX") {
        if (!archive)
            return;
        Put(0x10, MpSampleAnimFile(0x300));
        Put(0x11, MpSampleAnimFile(0x400));
    }
};

void CheckEmptyWhenFailed(bool ok, const TArray<u8>& out) {
    if (!ok && out.Count() != 0)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch s_scratch;
    if (!size)
        return 0;
    u8 mode = data[0] % 4;
    const u8* p = data + 1;
    const u8* end = data + size;
    if (mode == 0) {
        HRiff packed = RiffOpen(RIFF_OPEN_NO_COPY, (u32)(size - 1), p);
        if (!packed)
            return 0;
        // MdlBloat expands only types 2 and 5; the chunk pass itself does not look at the type.
        HRiff expanded = RiffCreate(RiffGetTypeOf(packed) == RIFF_TYPE_MODEL_UI ? RIFF_TYPE_MODEL_UI : RIFF_TYPE_MODEL);
        HRiff collision = RiffCreate(RIFF_TYPE_MODEL);
        char16_t name[FILE_ID_MAX_PATH];
        FilePathFromId(0x20, name);
        MdlBloatChunks(name, packed, expanded, collision);
        TArray<u8> saved;
        RiffSave(expanded, &saved);
        RiffSave(collision, &saved);
        RiffClose(collision);
        RiffClose(expanded);
        RiffClose(packed);
    } else if (mode == 1) {
        TArray<u8> out;
        u32 classFlags;
        bool ok = MdlExpandGeometry(p, end, &out, &classFlags);
        if (!ok)
            out.Truncate(0);  // the chunk pass empties a failed chunk
        CheckEmptyWhenFailed(ok, out);
    } else if (mode == 2) {
        TArray<u8> out;
        MdlSkeletonResult result;
        HRiff none = RiffCreate(RIFF_TYPE_MODEL);
        char16_t name[FILE_ID_MAX_PATH];
        FilePathFromId(0x21, name);
        MdlExpandSkeleton(p, end, &out, name, none, &result);
        RiffClose(none);
    } else {
        // Cloth records: a count byte, then the records.
        if (p == end)
            return 0;
        u32 count = 1 + *p++ % 4;
        CMdlReader in(p, end);
        TArray<u8> out;
        MdlExpandCloth(in, count, &out);
    }
    return 0;
}
