// The props element's data from outside. The first byte picks the routine: even, the bloat of
// the Stripped form, whose result is then imported with its pathing data; odd, the import of
// the Bloated form. Its bits 1..4 say how many names of the dependency list come with it (0 to
// 15). A loaded props object hands its placements over and is destroyed. Nothing may crash,
// assert or read outside the data.
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Map/Props/Props.h"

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

void Use(CProps* props) {
    if (!props)
        return;
    TArray<StSource> placements;
    PropsGetPlacements(props, &placements);
    for (u32 id = 0; id < 8; ++id)
        PropsFindById(props, id);
    PropsDestroy(props);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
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
