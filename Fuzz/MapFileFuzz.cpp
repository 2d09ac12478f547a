// Map files from outside. The first byte picks the bloat of a stored map followed by the parse
// of what it wrote, the parse of a bloated map, one element's load or bloat, or a dependency
// list. For one element, the next byte picks it and the rest is its data, framed in a map file
// with only a header (and, with the first byte's top bit, a dependency list), so that every
// other element takes its default. The graphics and sound modules are the map's empty answers.
// Nothing may crash or assert.
#include <cstdint>
#include <cstdlib>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Services/Riff.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/MapInt.h"
#include "Engine/Map/MapProgress.h"

namespace {

constexpr char16_t NAME[] = u"fuzz.map";
constexpr char16_t DEPENDENCIES[] = u"first.dds\0second.wav\0";

void Parse(u32 bytes, const void* data) {
    MsProgress progress;
    if (CMap* map = MapParse(MAP_TYPE_CLIENT, NAME, bytes, data, &progress))
        MapFree(map);
}

bool Bloat(u32 bytes, const void* data, TArray<u8>* out) {
    MsProgress progress;
    return MapBloat(NAME, bytes, data, MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress, out) && out->Count();
}

void Put(HRiff riff, u32 id, const void* data, u32 bytes) {
    TArray<u8>* chunk = RiffChunkLockWrite(riff, id);
    chunk->Add((const u8*)data, bytes);
    RiffChunkUnlockWrite(riff, id);
}

// A client map file of one element at the stage, beside the header.
void Frame(u32 element, u32 stage, bool dependencies, const u8* data, u32 bytes, TArray<u8>* file) {
    HRiff riff = RiffCreate(MAP_FORM_CLIENT);
    u8 header[MAP_HEADER_BYTES];
    StoreLe32(header, MAP_HEADER_MAGIC);
    StoreLe32(header + 4, MAP_HEADER_VERSION);
    Put(riff, MapChunkId(MAP_ELEMENT_HEADER, MAP_CHUNK_TYPE_DATA, stage), header, sizeof(header));
    if (element != MAP_ELEMENT_HEADER)
        Put(riff, MapChunkId(element, MAP_CHUNK_TYPE_DATA, stage), data, bytes);
    if (dependencies) {
        TArray<u8> list;
        MapPathWrite(DEPENDENCIES, &list);
        Put(riff, MapChunkId(element, MAP_CHUNK_TYPE_DEPENDENCIES, stage), list.Ptr(), list.Count());
    }
    RiffSave(riff, file);
    RiffClose(riff);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 22))
        return 0;
    const u8* body = data + 1;
    const u32 bytes = (u32)(size - 1);
    TArray<u8> out;
    switch ((data[0] & 0x7F) % 5) {
        case 0:  // a stored map bloated, then what the bloat wrote parsed
            if (Bloat(bytes, body, &out))
                Parse(out.Count(), out.Ptr());
            break;
        case 1:
            Parse(bytes, body);
            break;
        case 2: {  // one element loaded
            TArray<u8> file;
            Frame(body[0] % MAP_ELEMENTS, MAP_STAGE_BLOAT, data[0] & 0x80, body + 1, bytes - 1, &file);
            Parse(file.Count(), file.Ptr());
            break;
        }
        case 3: {  // one element bloated, and the result loaded
            TArray<u8> file;
            Frame(body[0] % MAP_ELEMENTS, MAP_STAGE_STRIP, data[0] & 0x80, body + 1, bytes - 1, &file);
            if (Bloat(file.Count(), file.Ptr(), &out))
                Parse(out.Count(), out.Ptr());
            break;
        }
        case 4: {
            TArray<char16_t> names;
            names.Add(u'x');
            if (!MapPathRead(bytes, body, &names) && (names.Count() != 1 || names[0] != u'x'))
                abort();  // a refused list leaves the names as they were
            break;
        }
    }
    return 0;
}
