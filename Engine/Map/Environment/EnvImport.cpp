// The environment element's data: value tables (one row per distinct group value), the global
// environment and the regional ones as rows of table indices, their tags and polygons. Every
// count and row is checked against the end of the data; names, tags and polygons that point
// past what the element holds, and floats that are not finite, refuse the whole element.
#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Cursor.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Map/Environment/EnvInt.h"
#include "Engine/Services/GridWalker.h"

namespace {

// Values 0 to 7 serve both as section tags in the data and as positions in ROW_BYTES, GROUP_BITS
// and EnvRow::index, so reordering them changes the format and all three arrays. TABLES is a
// count, and shares the value 8 with SECTION_GLOBAL.
enum : u32 {
    TABLE_CLOUDS,
    TABLE_POSTPROC,
    TABLE_HAZE,
    TABLE_LIGHT,
    TABLE_AUX,
    TABLE_SKY,
    TABLE_WATER,
    TABLE_WIND,
    TABLES,
    SECTION_GLOBAL = 8,
    SECTION_REGIONAL = 9,
    SECTION_TAGS = 11,
    SECTION_POLYGONS = 12,
    SECTION_END = 255,
};

// Each size must cover the last byte DecodeGroup reads for that table. Water, for example, ends
// with a 16-bit name index at offset 55, giving 57.
constexpr u32 ROW_BYTES[TABLES] = {10, 6, 19, 8, 2, 15, 57, 4};
constexpr u32 GROUP_BITS[TABLES] = {ENV_GROUP_CLOUDS, ENV_GROUP_POSTPROC, ENV_GROUP_HAZE, ENV_GROUP_LIGHT,
                                    ENV_GROUP_AUX,    ENV_GROUP_SKY,      ENV_GROUP_WATER, ENV_GROUP_WIND};
constexpr u32 SKY_ROW_BYTES_LONG = 16;
constexpr u32 ENV_ROW_BYTES = 2 * TABLES;
// A regional row is the eight indices (16 bytes), then x, y, inner and outer radius, four bytes
// each.
constexpr u32 REGIONAL_BYTES = ENV_ROW_BYTES + 16;
constexpr u32 TAG_BYTES = 5;
constexpr u16 NO_NAME = 0xFFFF;
constexpr u16 TAG_GLOBAL = 0xFFFF;
constexpr f32 ANGLE_STEP = 0.024543693f;  // 2 pi / 256
constexpr f32 HALF_PI = 1.5707964f;
constexpr f32 TWO_PI = 6.2831855f;

// Byte 128 gives 0.5 and byte 255 gives 0.99609375, so a decoded fraction stays below 1.
f32 Fraction(u8 v) {
    return (f32)v / 256.0f;
}

f32 ReadF32(const u8* p) {
    const u32 bits = LoadLe32(p);
    f32 v;
    std::memcpy(&v, &bits, 4);
    return v;
}

struct Table {
    const u8* rows = nullptr;
    u32 count = 0;
};

// Tables and names are pointers into the caller's buffers, not copies, so both buffers must
// outlive the reader.
struct Reader {
    const u8* cursor;
    const u8* end;
    u32 rowBytes[TABLES];
    Table tables[TABLES];
    TArray<const char16_t*> names;
    const char* failure = nullptr;  // why the data was refused

    // Keeps the first reason, the one nearest the bad bytes, and returns false so that a check can
    // refuse in one statement.
    bool Fail(const char* why) {
        if (!failure)
            failure = why;
        return false;
    }
    // Opens the section when the next byte is its tag; otherwise reading stays at that byte.
    bool Open(u32 tag) {
        if (cursor >= end || *cursor != tag)
            return false;
        ++cursor;
        return true;
    }
    const u8* Take(size_t n) { return CursorTake(&cursor, end, n); }
    bool Count(u32* count) {
        const u8* p = Take(2);
        if (!p)
            return Fail("a count past the end");
        *count = LoadLe16(p);
        return true;
    }
    bool Name(u16 index, const char16_t** name) {
        if (index == NO_NAME) {
            *name = nullptr;
            return true;
        }
        // With no dependency list, any index except NO_NAME is refused here.
        if (index >= names.Count())
            return Fail("a name index past the dependency list");
        *name = names[index];
        return true;
    }
};

bool ReadTable(Reader* r, u32 table) {
    u32 count;
    if (!r->Count(&count))
        return false;
    const u8* rows = r->Take((size_t)count * r->rowBytes[table]);
    if (!rows)
        return r->Fail("a value table past the end");
    // Rows are only located here. DecodeGroup checks a row's contents when an environment's index
    // selects it.
    r->tables[table] = {rows, count};
    return true;
}

// Names are stored as raw pointers into the dependency list, so the caller must add references
// after success. On failure the values may be partly written.
bool DecodeGroup(Reader* r, u32 table, const u8* p, EnvValues* v) {
    switch (table) {
        case TABLE_CLOUDS:
            v->opacity = Fraction(p[0]);
            v->fadeBand = Fraction(p[1]);
            v->altitude = (f32)LoadLe32(p + 2);
            // Byte 0 gives a tiling of 1, byte 128 gives 8.5 and byte 255 about 15.94.
            v->tiling = (f32)p[6] * 0.05859375f + 1;
            v->scrollSpeed = Fraction(p[7]);
            return r->Name(LoadLe16(p + 8), &v->cloudTexture);
        case TABLE_POSTPROC:
            v->bloom = Fraction(p[0]);
            v->tintLevel = Fraction(p[1]);
            v->tintAmount = Fraction(p[2]);
            std::memcpy(v->tintColor, p + 3, 3);
            return true;
        case TABLE_HAZE:
            std::memcpy(v->hazeColor, p, 3);
            v->hazeNear = (f32)LoadLe32(p + 3);
            v->hazeFar = (f32)LoadLe32(p + 7);
            // These two ranges are signed, unlike the near and far distances above, so they go
            // through i32 to keep negative values.
            v->hazeRangeA = (f32)(i32)LoadLe32(p + 11);
            v->hazeRangeB = (f32)(i32)LoadLe32(p + 15);
            return true;
        case TABLE_LIGHT:
            std::memcpy(v->light.ambientColor, p, 3);
            v->light.ambientIntensity = Fraction(p[3]);
            std::memcpy(v->light.sunColor, p + 4, 3);
            v->light.sunIntensity = Fraction(p[7]);
            return true;
        case TABLE_AUX:
            return r->Name(LoadLe16(p), &v->auxTexture);
        case TABLE_SKY:
            v->cloud2DomeScale = Fraction(p[0]);
            for (u32 i = 0; i < 3; ++i)
                if (!r->Name(LoadLe16(p + 1 + 2 * i), &v->skyTextures[i]))
                    return false;
            if (!r->Name(LoadLe16(p + 7), &v->sunTexture))
                return false;
            v->skyHazeDistance = Fraction(p[9]);
            // Maps 16 bits onto [-1, 1): 0 gives -1 and 32768 gives 0.
            v->cloudScroll1 = (f32)LoadLe16(p + 10) / 32768.0f - 1;
            v->cloudScroll2 = (f32)LoadLe16(p + 12) / 32768.0f - 1;
            v->sunSize = Fraction(p[14]);
            // A short row has no byte 15; reading it would take the first byte of the next row.
            v->skyHazeBias = r->rowBytes[TABLE_SKY] == SKY_ROW_BYTES_LONG ? Fraction(p[15]) : 0;
            return true;
        case TABLE_WATER: {
            if (p[0] > 3)
                return r->Fail("a water technique above 3");
            v->waterTechnique = p[0];
            // Keeps the low three bits. Bytes 2 to 4 of the row are skipped, and the level follows
            // at offset 5.
            v->waterFlags = p[1] & 7u;
            v->waterLevel = ReadF32(p + 5);
            bool finite = std::isfinite(v->waterLevel);
            for (u32 i = 0; i < ENV_WATER_PARAMS; ++i) {
                v->water[i] = ReadF32(p + 9 + 4 * i);
                finite = finite && std::isfinite(v->water[i]);
            }
            if (!finite)
                return r->Fail("a water value that is not finite");
            std::memcpy(v->waterAbsorptionColor, p + 45, 4);
            std::memcpy(v->waterPatternColor, p + 49, 4);
            return r->Name(LoadLe16(p + 53), &v->waterPatternTexture) &&
                   r->Name(LoadLe16(p + 55), &v->waterPerturbTexture);
        }
        case TABLE_WIND: {
            v->windYaw = (f32)p[0] * ANGLE_STEP;
            // Bytes up to 64 stay as upward angles to pi / 2; larger ones wrap by a full turn to
            // become negative. Byte 240 is 5.89 radians and becomes -0.39.
            f32 pitch = (f32)p[1] * ANGLE_STEP;
            if (pitch > HALF_PI)
                pitch -= TWO_PI;
            v->windPitch = pitch;
            v->windGust = Fraction(p[2]);
            v->windSpeed = (f32)p[3] * 3.90625f;
            return true;
        }
        default:
            ASSERT_SWITCH(table);
    }
}

// An environment's row: an index into each value table, in table order.
struct EnvRow {
    u16 index[TABLES];
};

EnvRow ReadRow(const u8* p) {
    EnvRow row;
    for (u32 t = 0; t < TABLES; ++t)
        row.index[t] = LoadLe16(p + 2 * t);
    return row;
}

// Every group from its row, index 0 too; the override bits of the non-zero indices.
bool DecodeRow(Reader* r, const EnvRow& row, EnvValues* v) {
    u32 flags = 0;
    for (u32 t = 0; t < TABLES; ++t) {
        const u16 index = row.index[t];
        // Index 0 must exist too, so an empty table refuses any environment row.
        if (index >= r->tables[t].count)
            return r->Fail("a table index past its table");
        if (!DecodeGroup(r, t, r->tables[t].rows + (size_t)index * r->rowBytes[t], v))
            return false;
        // Row 0 supplies values without marking an override. A row whose only non-zero index is in
        // the haze table ends with flags 0x4.
        if (index)
            flags |= GROUP_BITS[t];
    }
    v->flags = flags;
    return true;
}

bool ReadGlobal(Reader* r, CEnvironment* env) {
    const u8* p = r->Take(ENV_ROW_BYTES + 1);
    if (!p)
        return r->Fail("the global environment past the end");
    // Decoding overwrites the name pointers, so references held through them have to be dropped
    // first.
    EnvEntryReleaseNames(&env->global);
    // The angle is the byte after the indices. The light group does not write it, so it survives
    // DecodeRow.
    env->global.values.light.sunAngle = (f32)p[ENV_ROW_BYTES] * ANGLE_STEP;
    if (!DecodeRow(r, ReadRow(p), &env->global.values)) {
        // The raw names went in: none of them is the table's yet.
        env->global.values = EnvValues{};
        return false;
    }
    // Replaces the raw pointers with the name table's counted copies, which do not depend on the
    // import buffers.
    EnvEntryAddNameRefs(&env->global);
    // The global environment counts as setting every group, whichever of its indices were 0.
    env->global.values.flags = ENV_GROUPS_ALL;
    return true;
}

bool ReadRegional(Reader* r, CEnvironment* env) {
    u32 count;
    if (!r->Count(&count))
        return false;
    env->regional.reserve(count);
    for (u32 i = 0; i < count; ++i) {
        const u8* p = r->Take(REGIONAL_BYTES);
        if (!p)
            return r->Fail("a regional environment past the end");
        auto entry = std::make_unique<EnvEntry>();
        // The copied names carry no references of their own. That is sound because DecodeRow
        // replaces all eight before references are added.
        entry->values = env->global.values;  // keeps the global's sun angle
        if (!DecodeRow(r, ReadRow(p), &entry->values))
            return false;
        // Converted to float before squaring, since a radius of 100,000 squared would overflow 32
        // bits.
        const f32 inner = (f32)LoadLe32(p + 24), outer = (f32)LoadLe32(p + 28);
        entry->values.x = (f32)(i32)LoadLe32(p + 16);
        entry->values.y = (f32)(i32)LoadLe32(p + 20);
        entry->values.innerRadiusSq = inner * inner;
        entry->values.outerRadiusSq = outer * outer;
        EnvEntryAddNameRefs(entry.get());
        // Taken before the push, so it equals the entry's position in the list, which tags and
        // polygons use to refer to it.
        entry->index = (i32)env->regional.size();
        env->regional.push_back(std::move(entry));
    }
    return true;
}

bool ReadTags(Reader* r, CEnvironment* env) {
    u32 count;
    if (!r->Count(&count))
        return false;
    for (u32 i = 0; i < count; ++i) {
        const u8* p = r->Take(TAG_BYTES);
        if (!p)
            return r->Fail("a tag past the end");
        const u16 index = LoadLe16(p + 2);
        // Regional counts are 16-bit, so the highest position is 65534 and cannot collide with
        // TAG_GLOBAL.
        if (index != TAG_GLOBAL && index >= env->regional.size())
            return r->Fail("a tag of a missing environment");
        auto tag = std::make_unique<EnvTag>(
            EnvTag{LoadLe16(p), index == TAG_GLOBAL ? ENV_GLOBAL : (i32)index, p[4] & ENV_TAG_INACTIVE});
        EnvEntry* entry = index == TAG_GLOBAL ? &env->global : env->regional[index].get();
        // The entry only borrows the tag, which env->tags owns. The pointer stays valid because
        // moving the unique_ptr does not move the tag.
        entry->tag = tag.get();  // a later tag of the same environment replaces it
        env->tags.push_back(std::move(tag));
    }
    return true;
}

bool ReadPolygons(Reader* r, CEnvironment* env) {
    u32 count;
    if (!r->Count(&count))
        return false;
    for (u32 i = 0; i < count; ++i) {
        const u8* head = r->Take(3);
        if (!head)
            return r->Fail("a polygon past the end");
        const u32 points = head[0];
        const u16 index = LoadLe16(head + 1);
        // There is no value for the global environment here, so a polygon can belong only to a
        // regional one.
        if (index >= env->regional.size())
            return r->Fail("a polygon of a missing environment");
        const u8* p = r->Take((size_t)points * 8);
        if (!p)
            return r->Fail("polygon points past the end");
        EnvEntry* entry = env->regional[index].get();
        for (u32 k = 0; k < points; ++k) {
            const MathVec2 point{ReadF32(p + 8 * k), ReadF32(p + 8 * k + 4)};
            if (!std::isfinite(point.x) || !std::isfinite(point.y))
                return r->Fail("a polygon point that is not finite");
            // A second polygon for the same environment extends the first one's points, and the
            // circle is then computed over all of them.
            entry->polygon.push_back(point);
        }
        // A polygon without points keeps its circle.
        if (entry->polygon.empty())
            continue;
        MathVec2 centre;
        // The circle around the points replaces the row's centre and outer radius; the inner
        // radius keeps the row's value.
        entry->values.outerRadiusSq = PolygonBoundingCircle(entry->polygon.data(), (u32)entry->polygon.size(), &centre);
        entry->values.x = centre.x;
        entry->values.y = centre.y;
    }
    return true;
}

// Reads the sections in their order until one is absent; false when one present is refused.
bool ReadSections(Reader* r, CEnvironment* env) {
    for (u32 t = 0; t < TABLES; ++t)
        if (!r->Open(t))
            return true;
        else if (!ReadTable(r, t))
            return false;
    const struct {
        u32 tag;
        bool (*read)(Reader*, CEnvironment*);
    } sections[] = {{SECTION_GLOBAL, ReadGlobal},
                    {SECTION_REGIONAL, ReadRegional},
                    {SECTION_TAGS, ReadTags},
                    {SECTION_POLYGONS, ReadPolygons}};
    // The order matters: regional entries start from the global's values, and tags and polygons
    // are checked against the regional list.
    for (const auto& s : sections)
        if (!r->Open(s.tag))
            return true;
        else if (!s.read(r, env))
            return false;
    return true;
}

}  // namespace

CEnvironment* EnvImport(u32 bytes, const void* data, const char16_t* names) {
    Reader r{};
    r.cursor = (const u8*)data;
    r.end = r.cursor ? r.cursor + bytes : nullptr;
    // The position in the list is the name's index, and an empty name ends it: "a", "b", "" gives
    // a the index 0 and b the index 1.
    for (const char16_t* n = names; n && *n; n += StrLen(n) + 1)
        r.names.Add(n);
    const u8* head = r.Take(8);
    if (!head || LoadLe32(head) != ENV_DATA_MAGIC || (LoadLe32(head + 4) & 0xFFFF) != ENV_DATA_VERSION) {
        LogMsg(2, "Environment: not environment data");
        return nullptr;
    }
    for (u32 t = 0; t < TABLES; ++t)
        r.rowBytes[t] = ROW_BYTES[t];
    // The upper half of the second header word selects the longer sky row. It must be applied
    // before ReadSections, which slices the tables by these sizes.
    if (LoadLe32(head + 4) >> 16)
        r.rowBytes[TABLE_SKY] = SKY_ROW_BYTES_LONG;

    auto* env = new CEnvironment;
    // A section that is out of order or unknown ends ReadSections without a failure, and is caught
    // here because its tag is not the end tag. Bytes after the end tag are ignored.
    if (ReadSections(&r, env) && !r.Open(SECTION_END))
        r.Fail("no end after the last section");
    if (r.failure) {
        LogMsg(2, "Environment: refused (%s)", r.failure);
        EnvFree(env);
        return nullptr;
    }
    return env;
}
