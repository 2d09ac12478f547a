// Texture files: the full mip chain of a file that holds fewer levels, made in steps that a
// downloader can spread over its frames.
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/Img/ImgAtex.h"
#include "Engine/Gr/Img/ImgBlt.h"
#include "Engine/Gr/Img/ImgScale.h"

namespace {

// The filter parameter of the resampling between levels.
constexpr float BLOAT_SHARPNESS = 1.0f;

struct BloatState {
    u8** bits;  // the file's format, room for the full chain
    u32 format;
    Coord2u dims;
    u32 present;
    u32 full;
    u32 nextResample;
    u32 nextConvert;
    u8** work;  // ARGB8888, the full chain; null when nothing is missing
};

void Free(BloatState* s) {
    ImgMemFree(s->bits);
    ImgMemFree(s->work);
    MemFree(s);
}

// One level of one image into one level of another.
void ConvertLevel(u8* dest, u32 destFormat, const u8* source, u32 sourceFormat, const Coord2u& dims) {
    u8* const destTable[1] = {dest};
    const u8* const sourceTable[1] = {source};
    ImgBlt(destTable, nullptr, destFormat, nullptr, sourceTable, nullptr, sourceFormat, nullptr, dims, 1, 0, nullptr);
}

// Reads the file and prepares the working copy; null when the file cannot be read.
BloatState* Begin(u32 bytes, const void* data) {
    u32 format, present;
    Coord2u dims;
    if (!ImgAtexIdentify(data, bytes, &format, &dims, &present))
        return nullptr;
    u8** bits = ImgMemAlloc(format, dims, 0, nullptr);
    if (!ImgAtexRead(data, bytes, format, dims, present, bits, nullptr)) {
        ImgMemFree(bits);
        return nullptr;
    }
    BloatState* s = (BloatState*)MemAlloc(sizeof(BloatState), 0, "ImgAtexBloat", __LINE__);
    const u32 full = ImgCalcLevelCount(dims);
    *s = {bits, format, dims, present, full, present, present, nullptr};
    if (present < full) {
        // Only the last present level feeds the resampling.
        s->work = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, full, nullptr);
        ConvertLevel(s->work[present - 1], GR_FORMAT_ARGB8888, bits[present - 1], format,
                     ImgCalcLevelDims(dims, present - 1));
    }
    return s;
}

bool Done(const BloatState* s) {
    return s->nextResample == s->full && s->nextConvert == s->full;
}

// One resample, or once they are all done one conversion.
void Step(BloatState* s) {
    if (s->nextResample < s->full) {
        const u32 n = s->nextResample++;
        ImgScale((u32*)s->work[n], ImgCalcLevelDims(s->dims, n), (const u32*)s->work[n - 1],
                 ImgCalcLevelDims(s->dims, n - 1), BLOAT_SHARPNESS);
        return;
    }
    const u32 n = s->nextConvert++;
    ConvertLevel(s->bits[n], s->format, s->work[n], GR_FORMAT_ARGB8888, ImgCalcLevelDims(s->dims, n));
}

int Finish(BloatState* s, TArray<u8>* out) {
    const bool ok = ImgAtexWrite(s->bits, s->format, s->dims, s->full, ATEX_MAGIC, out);
    Free(s);
    return ok ? 1 : 0;
}

}  // namespace

int ImgAtexBloat(u32 bytes, const void* data, TArray<u8>* out, void** state) {
    BloatState* s = state ? (BloatState*)*state : nullptr;
    if (!s) {
        s = Begin(bytes, data);
        if (!s) {
            if (state)
                *state = nullptr;
            return 0;
        }
        if (!state) {
            while (!Done(s))
                Step(s);
            return Finish(s, out);
        }
        *state = s;
        if (!Done(s))
            return 1;
    } else {
        Step(s);
        if (!Done(s))
            return 1;
    }
    *state = nullptr;
    return Finish(s, out);
}
