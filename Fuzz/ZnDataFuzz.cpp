// The zones element's data from outside. The first byte picks the routine: even, the bloat of
// the Stripped form, whose result is then loaded; odd, the load of the Bloated form. Its bits
// 1..7 say how many names of the dependency list come with it (0 to 127). A loaded element takes
// one camera update, which populates its windows, and lists its whole map's placements before
// it is destroyed. Nothing may crash, assert or read outside the data.
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Map/Zones/Zones.h"

namespace {

std::u16string NameList(u32 count) {
    std::u16string list;
    for (u32 i = 0; i < count; ++i) {
        list.push_back((char16_t)(u'a' + i % 26));
        list.push_back((char16_t)(u'0' + i / 26));
        list.push_back(0);
    }
    list.push_back(0);
    return list;
}

void Use(CZones* zones) {
    if (!zones)
        return;
    const f32 eye[3] = {100, 200, -300}, focus[3] = {400, 500, 0};
    ZnUpdate(zones, eye, focus);
    TArray<ZnPlacement> placements;
    ZnGetPlacements(zones, 1, false, &placements);
    ZnDestroy(zones);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
    const std::u16string names = NameList(data[0] >> 1);
    // A copy of exactly the data, so that the sanitizer sees a read past it.
    const std::vector<uint8_t> bytes(data + 1, data + size);
    const MapRect rect{-3072, -3072, 3072, 3072};
    const void* at = bytes.empty() ? nullptr : bytes.data();
    if (data[0] & 1) {
        Use(ZnLoad(rect, 0, (u32)bytes.size(), at, names.c_str()));
        return 0;
    }
    TArray<u8> out;
    if (ZnBloat(rect, 0, (u32)bytes.size(), at, &out))
        Use(ZnLoad(rect, 0, out.Count(), out.Ptr(), names.c_str()));
    return 0;
}
