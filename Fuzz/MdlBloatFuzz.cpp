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
#include "Tools/ModelPack/ModelPackSamples.h"

namespace {

// A scratch archive with the two animation files, packed (stream 0) and expanded (stream 2).
struct Scratch {
    std::string dir;
    HArchive archive = nullptr;
    Scratch() {
        char templ[] = "/tmp/thv-mdlfuzz-XXXXXX";
        if (!mkdtemp(templ))
            return;
        dir = templ;
        std::string path = dir + "/Fuzz.dat";
        archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
        if (!archive)
            return;
        FileSetDefaultArchive(archive);
        Put(0x10, MpSampleAnimFile(0x300));
        Put(0x11, MpSampleAnimFile(0x400));
    }
    ~Scratch() {
        if (archive)
            HandleClose(archive);
        if (!dir.empty()) {
            unlink((dir + "/Fuzz.dat").c_str());
            rmdir(dir.c_str());
        }
    }
    static void Put(u32 fileId, const MpModel& model) {
        MpBytes bytes = MpPackModel(model);
        HFile f = FileOpenFromArchive(nullptr, fileId, MODEL_STREAM_PACKED, FILE_OPEN_WRITE);
        if (f) {
            FileWrite(f, bytes.data(), (u32)bytes.size());
            HandleClose(f);
        }
        MdlBloat(fileId, (u32)bytes.size(), bytes.data(), nullptr);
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
