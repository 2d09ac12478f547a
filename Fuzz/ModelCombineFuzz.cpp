// Packed part files from outside combined into a composite: the input is one packed model, put
// in a scratch archive, expanded, and combined with a well-formed part over a composite skeleton
// (both from the packed-model writer), then with itself alone. Nothing may crash or assert,
// and every record goes again before the next input.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDecomp.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlInt.h"
#include "Fuzz/FuzzModelArchive.h"
#include "Tools/ModelPack/ModelPackSamples.h"

namespace {

constexpr u32 SKELETON_FILE = 0x20, PART_FILE = 0x21, FUZZ_FILE = 0x30;

struct Scratch : FuzzModelArchive {
    Scratch() : FuzzModelArchive("/tmp/thv-mdlcombinefuzz-XXXXXX") {
        if (!archive)
            return;
        MpBytes skel = MpPackModel(MpCompositeSkeleton({0, 1, 2, 1}, {{0x51, 1}}));
        Put(SKELETON_FILE, skel.data(), skel.size());
        MpBytes part = MpPackModel(MpCompositePart({MpCompositeQuad(0, {2}, {{1, 7, 9}})}));
        Put(PART_FILE, part.data(), part.size());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch s_scratch;
    if (!s_scratch.archive)
        return 0;
    Scratch::Put(FUZZ_FILE, data, size);
    char16_t skel[FILE_ID_MAX_PATH], part[FILE_ID_MAX_PATH], fuzz[FILE_ID_MAX_PATH];
    FilePathFromId(SKELETON_FILE, skel);
    FilePathFromId(PART_FILE, part);
    FilePathFromId(FUZZ_FILE, fuzz);
    const float origin[3] = {0, 0, 0};
    HModel h = ModelCreateComposite(skel, origin, 0);
    const char16_t* both[2] = {part, fuzz};
    u32 out[2];
    ModelCombineFiles(h, 2, both, out);
    ModelCombineFiles(h, 1, both + 1, nullptr);
    HandleClose(h);
    ModelFileDeleteUnused();
    if (ModelFileCount() || ModelInstanceCount())
        abort();  // a record outlived its users
    return 0;
}
