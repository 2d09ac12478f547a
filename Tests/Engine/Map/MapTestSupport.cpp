#include "Tests/Engine/Map/MapTestSupport.h"

#include <cstdio>

namespace MapTest {

namespace {

void* NewHandle() {
    return (void*)(uintptr_t)Recorded().nextHandle++;
}

std::string Narrow(const char16_t* s) {
    std::string out;
    for (; s && *s; ++s)
        out.push_back((char)*s);
    return out;
}

std::string Fmt(const char* format, double a = 0, double b = 0, double c = 0) {
    char buf[160];
    snprintf(buf, sizeof(buf), format, a, b, c);
    return buf;
}

}  // namespace

Calls& Recorded() {
    static Calls calls;
    return calls;
}

RecorderScope::RecorderScope() {
    Recorded() = Calls{};
    MapModuleProcs p{};
    p.modelSetTextureSet = [](u32 set) { Recorded().textureSets.push_back(set); };
    p.sndPlay = [](const char16_t* name, u32 flags) -> void* {
        if (Recorded().soundFails)
            return nullptr;
        void* h = NewHandle();
        Recorded().log.push_back("play " + Narrow(name) + " " + std::to_string(flags) + " #" +
                                 std::to_string(Id(h)));
        return h;
    };
    p.sndSetVolume = [](void* s, float v) { Recorded().log.push_back(Fmt("volume #%g %.6g", Id(s), v)); };
    p.sndStop = [](void* s, u32 fade) { Recorded().log.push_back(Fmt("stop #%g %g", Id(s), fade)); };
    p.sndClose = [](void* s) { Recorded().log.push_back(Fmt("close #%g", Id(s))); };
    p.sndStopAll = [](u32 fade) { Recorded().log.push_back(Fmt("stopall %g", fade)); };
    p.lightCreateGlobal = [](u32 type, const u8 c[3], float intensity) -> HGrLight {
        void* h = NewHandle();
        Recorded().log.push_back(Fmt("light type %g intensity %.6g", type, intensity) +
                                 Fmt(" colour %g %g %g", c[0], c[1], c[2]));
        return (HGrLight)h;
    };
    p.lightSetColor = [](HGrLight l, const u8 c[3], float i) {
        Recorded().log.push_back(Fmt("colour #%g %.6g", Id(l), i) + Fmt(" %g %g %g", c[0], c[1], c[2]));
    };
    p.lightSetPosition = [](HGrLight l, const GrVec3& v, bool) {
        Recorded().log.push_back(Fmt("position #%g", Id(l)) + Fmt(" %.6g %.6g %.6g", v.x, v.y, v.z));
    };
    p.lightSetRange = [](HGrLight l, float n, float f) {
        Recorded().log.push_back(Fmt("range #%g %.6g %.6g", Id(l), n, f));
    };
    p.imageReadCube = [](u32 bytes, const void* data, u8**** bits, u32* format, Coord2u* dims, u32* levels) {
        // Accepts the builder's 4 x 4 cube images: "DDS " and a size of 148 + 6 x 64 bytes.
        const u8* b = (const u8*)data;
        if (bytes != 128 + 6 * 64 || b[0] != 'D' || b[1] != 'D' || b[2] != 'S') {
            *bits = nullptr;
            return false;
        }
        *bits = (u8***)NewHandle();
        *format = 0;
        *dims = {4, 4};
        *levels = 1;
        return true;
    };
    p.imageFreeCube = [](u8*** bits) { Recorded().log.push_back(Fmt("free #%g", Id(bits))); };
    p.textureCubeCreate = [](u8* const* const* faces, u32, const Coord2u&, u32, u32 flags) -> HGrTextureCube {
        void* h = NewHandle();
        Recorded().log.push_back(Fmt("cube #%g from #%g flags %g", Id(h), Id(faces), flags));
        return (HGrTextureCube)h;
    };
    p.textureCubeCreateSolid = [](u32 colour, u32) -> HGrTextureCube {
        void* h = NewHandle();
        Recorded().log.push_back(Fmt("solid #%g %.10g", Id(h), colour));  // the colour as an exact integer
        return (HGrTextureCube)h;
    };
    p.graphicsClose = [](const void* h) { Recorded().log.push_back(Fmt("close #%g", Id(h))); };
    p.graphicsDuplicate = [](const void* h) -> void* {
        Recorded().log.push_back(Fmt("duplicate #%g", Id(h)));
        return const_cast<void*>(h);
    };
    MapSetModuleProcs(&p);
}

RecorderScope::~RecorderScope() {
    MapSetModuleProcs(nullptr);
}

}  // namespace MapTest
