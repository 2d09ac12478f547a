// The props element's data from outside. The first byte picks the routine: even, the bloat of
// the Stripped form, whose result is then imported with its pathing data; odd, the import of
// the Bloated form. Its bits 1..4 say how many names of the dependency list come with it (0 to
// 15). Every model's collision shape is one walkable platform with a portal, so that the bloat
// numbers layers and portals. A loaded props object hands its placements over, is culled from
// a few cameras and destroyed. Nothing may crash, assert or read outside the data.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Rtl/ByteOrder.h"
#include "Engine/Map/Props/PropsInt.h"

namespace {

std::u16string NameList(u32 count) {
    std::u16string list;
    for (u32 i = 0; i < count; ++i) {
        list.push_back((char16_t)(u'a' + i));
        list.push_back(0);
    }
    list.push_back(0);
    return list;
}

// A ground square whose third corner is a portal to layer 1, and a layer-1 triangle.
bool ReadShape(const char16_t*, TArray<u8>* vertices, TArray<u8>* cylinders) {
    const f32 points[7][3] = {{-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0},
                              {-50, -50, -20}, {50, -50, -20}, {0, 50, -20}};
    const u8 heads[7][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 1}, {0, 2, 0, 0},
                            {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 2, 0, 0}};
    for (u32 i = 0; i < 7; ++i) {
        u8* v = ByteArrayAppend(vertices, 16);
        std::memcpy(v, heads[i], 4);
        std::memcpy(v + 4, points[i], 12);
    }
    u8* c = ByteArrayAppend(cylinders, 16);
    const f32 radius = 150;
    StoreLe32(c, 0);
    std::memcpy(c + 4, &radius, 4);
    std::memset(c + 8, 0, 8);
    return true;
}

void Use(CProps* props) {
    if (!props)
        return;
    TArray<StSource> placements;
    PropsGetPlacements(props, &placements);
    for (u32 id = 0; id < 8; ++id)
        PropsFindById(props, id);
    const f32 eyes[3][3] = {{0, 0, -500}, {-3000, 2900, -100}, {1e30f, -1e30f, 0}};
    for (const auto& eye : eyes)
        PropsUpdate(props, eye, eyes[0], 30000);
    PropsDestroy(props);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
    PropsSetReadShapeProc(ReadShape);
    const std::u16string names = NameList((data[0] >> 1) & 15);
    // A copy of exactly the data, so that the sanitizer sees a read past it.
    const std::vector<uint8_t> bytes(data + 1, data + size);
    const MapRect rect{-3072, -3072, 3072, 3072};
    if (data[0] & 1) {
        Use(PropsImport(rect, (u32)bytes.size(), bytes.empty() ? nullptr : bytes.data(), names.c_str(), false));
        return 0;
    }
    TArray<u8> out;
    if (PropsBloat((u32)bytes.size(), bytes.empty() ? nullptr : bytes.data(), names.c_str(), nullptr, &out))
        Use(PropsImport(rect, out.Count(), out.Ptr(), names.c_str(), true));
    return 0;
}
