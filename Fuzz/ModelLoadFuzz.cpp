// Expanded model files from outside (a disk file or a stream written over) through the model
// loader: both records of a file read anew each time, with the lineage skeletons its chunk 4008
// names (archive files 0x10 and 0x11 of a scratch archive hold animation files) and the rebuild
// of a stale skeleton from the packed prop in stream 0, then the build's check of the records.
// Nothing may crash or assert; every record goes again before the next input.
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

constexpr u32 FUZZ_FILE = 0x30;

struct Scratch : FuzzModelArchive {
    Scratch() : FuzzModelArchive("/tmp/thv-mdlloadfuzz-XXXXXX") {
        if (!archive)
            return;
        Put(0x10, MpSampleAnimFile(0x300), true);
        Put(0x11, MpSampleAnimFile(0x400), true);
        Put(FUZZ_FILE, MpSampleProp(), false);
    }
};

void Release(CModelFile* file) {
    if (!file)
        return;
    ModelFileTake(file);
    ModelFileRelease(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch s_scratch;
    if (!s_scratch.archive)
        return 0;
    HFile f = FileOpenFromArchive(nullptr, FUZZ_FILE, MODEL_STREAM_EXPANDED, FILE_OPEN_WRITE);
    if (!f)
        return 0;
    FileWrite(f, data, (u32)size);
    HandleClose(f);
    char16_t name[FILE_ID_MAX_PATH];
    FilePathFromId(FUZZ_FILE, name);
    CModelGeometry* geom = nullptr;
    CModelSkeleton* skel = nullptr;
    ModelLoadFiles(name, &geom, &skel, nullptr);
    // What the build reads first: every geo's material and index counts.
    u32 sum = 0;
    for (u32 i = 0; i < geom->m_geoCount; ++i)
        sum += geom->GeoMaterialIndex(i) < geom->MaterialCount() ? geom->GeoIndexCount(i, 2) : 0;
    if (sum == 0xFFFFFFFF)
        abort();
    // The rules the build checks before it makes anything of the records.
    if (geom->ComponentCount() && skel->IsValid())
        (void)ModelBuildCheck(geom, skel);
    Release(geom);
    Release(skel);
    ModelFileDeleteUnused();
    if (ModelFileCount())
        abort();  // a record outlived its users
    return 0;
}
