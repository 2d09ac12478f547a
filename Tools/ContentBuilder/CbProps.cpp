/*
 * Builds a map's props element as bytes, together with the name list that its indices point into.
 * One generator, seeded from the seed, supplies the random choices, so adding, dropping or
 * reordering a draw changes the output after it. The names come first because the records need the
 * number of models.
 */
#include "Tools/ContentBuilder/CbProps.h"

#include "Base/Rtl/File.h"
#include "Base/Services/Random.h"
#include "Tools/ContentBuilder/CbBytes.h"
#include "Tools/ModelPack/MpCollision.h"

const std::map<u32, std::string>& CbPropModelFiles() {
    static const std::map<u32, std::string> s_files = [] {
        std::map<u32, std::string> files;
        u32 id = CB_PROP_MODEL_FIRST_FILE;
        // The order counts: file numbers follow this list, and CbPropsBuild names models by the
        // same numbers.
        for (const MpModel& m : {MpSamplePlatform(), MpSampleTree(), MpSampleCrate(), MpSampleRock()}) {
            const MpBytes bytes = MpPackModel(m);
            files[id++] = std::string(bytes.begin(), bytes.end());
        }
        return files;
    }();
    return s_files;
}

CbProps CbPropsBuild(u32 seed, const MapRect& rect, u32 count) {
    CParkMiller gen;
    RandomParkMillerSeed(&gen, seed * 2654435761u + 7);
    auto next = [&](u32 lo, u32 hi) { return RandomParkMillerRange(&gen, lo, hi); };
    CbProps out;
    const u32 models = 1 + next(0, CB_PROP_MODEL_COUNT - 1);
    for (u32 m = 0; m < models; ++m) {
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(CB_PROP_MODEL_FIRST_FILE + m, path);
        out.names += path;
        out.names.push_back(0);
    }
    out.names += u"cb-prop-texture";
    out.names.push_back(0);
    out.names.push_back(0);
    CbByteWriter w;
    w.U32(0x39583392);
    w.U8(17 + next(0, 1));
    w.U8(0);
    w.U16(count);
    for (u32 i = 0; i < count; ++i) {
        w.U16(next(0, models - 1));
        w.F32(rect.x0 + (rect.x1 - rect.x0) * (float)next(0, 1000) / 1000);
        w.F32(rect.y0 + (rect.y1 - rect.y0) * (float)next(0, 1000) / 1000);
        w.F32((float)next(0, 200) - 100);
        for (u32 k = 0; k < 3; ++k)
            w.U8(next(0, 255));
        w.U8(next(0, 255));
        // The second draw happens only when the first gives 0, so the byte is 0x01, 0x80 or 0.
        w.U8(next(0, 1) ? 0x01 : 0x80 * next(0, 1));
        const u32 points = next(0, 4);
        w.U8(points);
        for (u32 p = 0; p < points; ++p) {
            // A draw of 150 becomes -50, stored in two's complement as 0xFFCE.
            w.U16((u16)(i16)((i32)next(0, 400) - 200));
            w.U16((u16)(i16)((i32)next(0, 400) - 200));
        }
    }
    w.U8(4);
    // Without props no ids are written, as count - 1 below would wrap.
    const u32 ids = count ? next(0, count) : 0;
    w.U16(ids);
    for (u32 i = 0; i < ids; ++i) {
        w.U16(100 + i);
        w.U16(next(0, count - 1));
    }
    if (count && next(0, 1)) {
        w.U8(6);
        w.U8(0);
        w.U16(1);
        w.U16(next(0, count - 1));
        // The texture's name follows the models' names: with three models at 0 to 2, its index is
        // 3.
        w.U16(models);
    }
    w.U8(255);
    out.stripped = w.s;
    return out;
}
