// The zones' element data: the Bloated form the load reads (definitions, cluster models, zone
// records with their coverage rects, the coverage bytes) and the bloat from the Stripped form
// the map files carry. Every field is read with its bounds checked; data that would break the
// element's invariants is refused with a log line.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/ByteOrder.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Map/MapFile.h"
#include "Engine/Map/Zones/ZnData.h"

namespace IZones {

namespace {

// The sections follow one another in the order 1, 2, 3, 4, 255. Each reader asks for its own tag
// at the shared cursor, so a section that is missing or out of place is refused rather than
// searched for.
constexpr u32 TAG_DEFINITIONS = 1;
constexpr u32 TAG_CLUSTERS = 2;
constexpr u32 TAG_ZONES = 3;
constexpr u32 TAG_COVERAGE = 4;
constexpr u32 TAG_END = 255;
// Stored water levels are u16 steps over a base of -25000: 0 gives -25000, 32768 gives 0 and 65535
// gives about 24999.24.
constexpr f32 WATER_STEP = 0.762939453125f;
constexpr f32 WATER_BASE = -25000.0f;
// The largest magnitude accepted for a layer's radius and for a zone's water level, which is
// rounded after the check.
constexpr f32 ROUND_LIMIT = 0x1FFFFF;

// Texture sizes of the cluster-model size codes.
constexpr u32 SIZE_TABLE[16][2] = {{8, 8},     {16, 8},     {16, 16},    {32, 16},   {32, 32},  {64, 32},
                                   {64, 64},   {128, 64},   {128, 128},  {256, 128}, {256, 256}, {512, 256},
                                   {512, 512}, {1024, 512}, {1024, 1024}, {2048, 1024}};

// A bounded cursor whose failure sticks: after one read past the end, ok stays false, the cursor
// stops moving and the integer readers return 0. Callers can therefore read several fields in a
// row and test ok once, but must test it before acting on the values.
struct Reader {
    const u8* at;
    const u8* end;
    bool ok = true;

    // Only asks, without setting ok. The size is 64-bit so that a count from the data times a
    // record size does not wrap to a small number.
    bool Has(u64 bytes) const { return ok && (u64)(end - at) >= bytes; }
    const u8* Take(u64 bytes) {
        if (!Has(bytes)) {
            ok = false;
            return nullptr;
        }
        const u8* p = at;
        at += bytes;
        return p;
    }
    u8 U8() {
        const u8* p = Take(1);
        return p ? *p : 0;
    }
    u16 U16() {
        const u8* p = Take(2);
        // Little-endian whatever the host's order: the bytes 34 12 (hex) give 0x1234.
        return p ? (u16)(p[0] | p[1] << 8) : 0;
    }
    u32 U32() {
        const u8* p = Take(4);
        return p ? LoadLe32(p) : 0;
    }
    f32 F32() {
        const u32 bits = U32();
        f32 v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
};

void Put32(TArray<u8>* out, u32 v) {
    u8 bytes[4];
    StoreLe32(bytes, v);
    out->Add(bytes, 4);
}

void PutF32(TArray<u8>* out, f32 v) {
    u32 bits;
    std::memcpy(&bits, &v, 4);
    Put32(out, bits);
}

// Returning false lets a caller log and fail in one expression, as in "return ok || Refuse(...)".
bool Refuse(const char* what) {
    LogMsg(2, "Zones: %s", what);
    return false;
}

// The columns of a definition record past its three words, with v layers and n models, read
// in place (the bytes stay with the data).
struct DefColumns {
    // fadeClass and modelCounts hold one entry per layer, flags one per model.
    std::vector<u32> fadeClass, modelCounts, flags;
    // cumulative holds one entry per model, the other four one per layer.
    std::vector<f32> radius, exclusion, density, scale, cumulative;
    std::vector<u8> pattern;
};

// The vector is sized before anything is read, so the caller must bound count first: ReadColumns
// does it with Has, ReadClusterModels by taking the count from a single byte.
std::vector<u32> ReadU32s(Reader* r, u32 count) {
    std::vector<u32> out(count);
    for (u32& v : out)
        v = r->U32();
    return out;
}

std::vector<f32> ReadF32s(Reader* r, u32 count) {
    std::vector<f32> out(count);
    for (f32& v : out)
        v = r->F32();
    return out;
}

// The data is stored by column: the fade classes of all layers come first, then all radii, and so
// on, so these reads must keep their order.
bool ReadColumns(Reader* r, u32 v, u32 n, DefColumns* c) {
    // A layer takes 25 bytes (six 4-byte columns and a pattern byte) and a model 8 (cumulative and
    // flags): 2 layers with 3 models need 74 bytes. Testing this first keeps a huge v or n from
    // reaching the allocations below.
    if (!r->Has(25ull * v + 8ull * n))
        return Refuse("a definition record runs past the data");
    c->fadeClass = ReadU32s(r, v);
    c->radius = ReadF32s(r, v);
    c->exclusion = ReadF32s(r, v);
    c->density = ReadF32s(r, v);
    c->scale = ReadF32s(r, v);
    c->pattern.resize(v);
    for (u8& p : c->pattern)
        p = r->U8();
    c->modelCounts = ReadU32s(r, v);
    c->cumulative = ReadF32s(r, n);
    c->flags = ReadU32s(r, n);
    // Summed in 64 bits so that large counts cannot wrap round to n.
    u64 total = 0;
    for (u32 i = 0; i < v; ++i) {
        // Written as a negated range test so that a NaN, which fails both comparisons, is refused
        // as well.
        if (!(c->scale[i] >= 0 && c->scale[i] <= 0.5f))
            return Refuse("a layer's scale lies outside 0..0.5");
        if (c->pattern[i] >= PATTERN_COUNT)
            return Refuse("a layer's pattern is above 4");
        if (c->modelCounts[i] > LAYER_MAX_MODELS)
            return Refuse("a layer holds more than 256 models");
        if (!std::isfinite(c->radius[i]) || c->radius[i] < 0 || c->radius[i] > ROUND_LIMIT ||
            !std::isfinite(c->exclusion[i]) || !std::isfinite(c->density[i]))
            return Refuse("a layer's radius, exclusion or density is not a finite size");
        total += c->modelCounts[i];
    }
    // ZnDefCreate sums modelCounts to learn how many cumulative, flags and names entries to copy.
    // This equality keeps it inside the arrays of n entries.
    if (total != n)
        return Refuse("a definition's layer model counts do not add up to its models");
    return true;
}

// ---- Bloated readers ---------------------------------------------------------------------------

struct Import {
    CZones* zones;
    // Points into a run of zero-terminated strings that ends with an empty one; ReadDefinitions
    // moves it forward one name per model.
    const char16_t* names;  // the dependency cursor
    // The names in the order the definitions took them, as pointers into the caller's block. The
    // cluster-model section refers to them by index.
    std::vector<const char16_t*> taken;
    std::vector<Zone*> created;
};

bool ReadHeader(Import*, Reader* r) {
    const u32 magic = r->U32(), version = r->U32();
    if (!r->ok)
        return Refuse("the data ends in its header");
    if (magic != ZN_DATA_MAGIC || version != ZN_DATA_VERSION)
        return Refuse("the data has another magic or version");
    return true;
}

// Must run before ReadClusterModels, which indexes the names taken here, and before ReadZones,
// which looks its definitions up in the table filled here.
bool ReadDefinitions(Import* im, Reader* r) {
    CZones* zones = im->zones;
    if (!MsChunkRead(MAP_STAGE_BLOAT, &r->at, r->end, TAG_DEFINITIONS, nullptr))
        return Refuse("the definitions section is missing");
    const u32 count = r->U32();
    for (u32 d = 0; d < count && r->ok; ++d) {
        u32 id = r->U32();
        const u32 v = r->U32(), n = r->U32();
        if (!r->ok)
            return Refuse("a definition record runs past the data");
        DefColumns c;
        if (!ReadColumns(r, v, n, &c))
            return false;
        std::vector<const char16_t*> names(n);
        // Names are not in the record itself: each model takes the next dependency string, so the
        // definitions must be read in the order in which the list was laid out.
        for (u32 m = 0; m < n; ++m) {
            if (!im->names || !*im->names)
                return Refuse("a definition takes more model names than the dependencies give");
            names[m] = im->names;
            im->taken.push_back(im->names);
            im->names += StrLen(im->names) + 1;
        }
        // Id 0 asks for a new id. With no freed id to reuse, the next slot is worked out here, so
        // that the limit below is applied to it; a table of 7 entries gives id 7. Otherwise id
        // stays 0 and ZnDefCreate takes a freed one.
        if (id == 0 && !zones->freeIds.Count())
            id = zones->defs.Count();
        if (id >= ZONE_DEF_LIMIT)
            return Refuse("a definition id would grow the table past 65,536 entries");
        // ZnDefCreate asserts that the slot is empty, so bad data has to be turned away before the
        // call.
        if (id < zones->defs.Count() && zones->defs[id])
            return Refuse("a definition id is in use");
        // The columns and names are copied into the definition, so the local vectors can go when
        // this iteration ends.
        ZnDefCreate(zones, id, v, c.fadeClass.data(), c.radius.data(), c.exclusion.data(), c.density.data(),
                    c.scale.data(), c.pattern.data(), c.modelCounts.data(), c.cumulative.data(),
                    c.flags.data(), names.data());
    }
    return r->ok || Refuse("the definitions section runs past the data");
}

bool ReadClusterModels(Import* im, Reader* r) {
    CZones* zones = im->zones;
    if (!MsChunkRead(MAP_STAGE_BLOAT, &r->at, r->end, TAG_CLUSTERS, nullptr))
        return Refuse("the cluster-model section is missing");
    const u32 count = r->U8();
    if (!count)
        return r->ok || Refuse("the cluster-model section runs past the data");
    std::vector<u32> indices = ReadU32s(r, count);
    // Two 4-bit size codes share a byte, rounded up for an odd count: 5 models take 3 bytes.
    const u8* codes = r->Take((count + 1) / 2);
    if (!r->ok)
        return Refuse("the cluster-model section runs past the data");
    std::vector<const char16_t*> names(count);
    std::vector<std::array<u32, 2>> sizes(count);
    for (u32 i = 0; i < count; ++i) {
        if (indices[i] >= im->taken.size())
            return Refuse("a cluster model's name index lies past the model names");
        names[i] = im->taken[indices[i]];
        // Even models use the low half of the byte, odd ones the high half. A first byte of 0xA4
        // gives model 0 code 4 (32 x 32) and model 1 code 10 (256 x 256). The mask keeps the code
        // inside the 16-entry table.
        const u32 code = (codes[i / 2] >> (4 * (i & 1))) & 15;
        sizes[i] = {SIZE_TABLE[code][0], SIZE_TABLE[code][1]};
    }
    ZnClusterModelsSet(zones, count, names.data(), (const u32(*)[2])sizes.data());
    return true;
}

bool ReadZones(Import* im, Reader* r) {
    CZones* zones = im->zones;
    CZoneSet& set = zones->set;
    if (!MsChunkRead(MAP_STAGE_BLOAT, &r->at, r->end, TAG_ZONES, nullptr))
        return Refuse("the zones section is missing");
    const u32 count = r->U32();
    for (u32 z = 0; z < count && r->ok; ++z) {
        const u32 defId = r->U32();
        const u32 seed = r->U8();
        const f32 water = r->F32();
        const u32 k = r->U32();
        // What remains of the record is 8 bytes per vertex plus 20 for the coverage offset and the
        // four rect edges: 52 bytes for 4 vertices. With this checked, the reads further down
        // cannot run out.
        if (!r->Has(8ull * k + 20))
            return Refuse("a zone record runs past the data");
        // An oversized zone is dropped and the load goes on. Its remaining bytes must still be
        // consumed, or the next record would be read from the middle of this one.
        if (k > ZONE_MAX_VERTICES) {
            LogMsg(2, "Zone vertex count exceeded 100");
            r->Take(8ull * k + 20);
            continue;
        }
        if (k < 3)
            return Refuse("a zone has fewer than 3 vertices");
        if (!std::isfinite(water) || std::fabs(water) > ROUND_LIMIT)
            return Refuse("a zone's water level is not finite");
        // Zones share one vertex array and keep an index into it rather than a pointer, so the
        // array may grow. A refusal before the zone exists cuts the array back to this index.
        const u32 first = set.vertices.Count();
        // Starts inside out, so that the first vertex sets all four edges.
        f32 box[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
        for (u32 i = 0; i < k; ++i) {
            const f32 x = r->F32(), y = r->F32();
            if (!std::isfinite(x) || !std::isfinite(y)) {
                set.vertices.Truncate(first);
                return Refuse("a zone's vertex is not finite");
            }
            set.vertices.Add({x, y});
            box[0] = std::min(box[0], x);
            box[1] = std::min(box[1], y);
            box[2] = std::max(box[2], x);
            box[3] = std::max(box[3], y);
        }
        ZoneDef* def = nullptr;
        // Definition id 0 marks a zone without a definition; any other id must name a filled slot.
        if (defId) {
            def = defId < zones->defs.Count() ? zones->defs[defId] : nullptr;
            if (!def) {
                set.vertices.Truncate(first);
                return Refuse("a zone names no definition");
            }
        }
        auto* zone = new Zone;
        zone->def = def;
        // The reference keeps the definition from ZnDefPurge and makes GroundCoverNames count it,
        // which CheckClusterOrder relies on later.
        if (def)
            ZnDefAddRef(def);
        zone->seed = seed;
        zone->water = (f32)MathRound(water);
        zone->vertexCount = k;
        zone->firstVertex = first;
        set.zones.Add(zone);
        ZnZoneBuildTree(&set, zone);
        zone->coverOffset = r->U32();
        for (i32& edge : zone->cover)
            edge = (i32)r->U32();
        // The box of the vertices is passed on only when the partition already exists.
        if (set.partition.m_created)
            set.partition.Update(zone, {box[0], box[1], box[2], box[3]});
    }
    if (!r->ok)
        return Refuse("the zones section runs past the data");
    set.nodes.Compact();
    set.vertices.Compact();
    return true;
}

// Runs after ReadZones because it checks the rect and offset of each zone against the section's
// length.
bool ReadCoverage(Import* im, Reader* r) {
    CZoneSet& set = im->zones->set;
    u32 length = 0;
    if (!MsChunkRead(MAP_STAGE_BLOAT, &r->at, r->end, TAG_COVERAGE, &length))
        return Refuse("the coverage section is missing");
    const u8* bytes = r->Take(length);
    if (!bytes)
        return Refuse("the coverage section runs past the data");
    set.coverage.Set(bytes, length);
    for (const Zone* zone : set.zones) {
        // Widened to 64 bits because the difference of two i32 edges may not fit in 32.
        const i64 w = (i64)zone->cover[2] - zone->cover[0], h = (i64)zone->cover[3] - zone->cover[1];
        if (w < 0 || h < 0)
            return Refuse("a zone's coverage rect is reversed");
        // Four cells share a coverage byte, so a width in multiples of 4 makes the size exact: 8 x
        // 6 cells take 12 bytes from coverOffset on.
        if (w % 4)
            return Refuse("a zone's coverage rect is not 4 cells aligned");
        if ((u64)zone->coverOffset + (u64)(w * h / 4) > length)
            return Refuse("a zone's coverage reaches past the coverage bytes");
    }
    return true;
}

bool ReadEnd(Import*, Reader* r) {
    return MsChunkRead(MAP_STAGE_BLOAT, &r->at, r->end, TAG_END, nullptr) || Refuse("the end section is missing");
}

// The cluster section must list the distinct ground-cover model names of the used definitions
// in the order the cluster table is built, as the props' indices count in it.
bool CheckClusterOrder(const CZones* zones) {
    const std::vector<const std::u16string*> order = GroundCoverNames(zones);
    for (u32 i = 0; i < order.size(); ++i) {
        const ClusterModel* entry = ZnClusterModelFind(zones, order[i]->c_str());
        if (!entry)
            return Refuse("a ground-cover model has no cluster-model entry");
        // Cluster-model indices count from 1, so the first name in the order must have index 1.
        if (entry->index != i + 1)
            return Refuse("the cluster-model section is not in the ground cover's order");
    }
    return true;
}

// ---- Bloat steps -------------------------------------------------------------------------------

bool CopySection(Reader* r, TArray<u8>* out) {
    const u32 tag = r->U8(), length = r->U32();
    const u8* body = r->Take(length);
    if (!r->ok)
        return Refuse("a copied section runs past the data");
    out->Add((u8)tag);
    Put32(out, length);
    out->Add(body, length);
    return true;
}

bool BloatDefinitions(Reader* r, TArray<u8>* out) {
    if (!MsChunkRead(MAP_STAGE_STRIP, &r->at, r->end, TAG_DEFINITIONS, nullptr))
        return Refuse("the definitions section is missing");
    u32 lengthPos;
    // The length is unknown until the records are written, so 0 goes in first and the position is
    // kept for MsChunkEnd.
    MsChunkWrite(MAP_STAGE_BLOAT, TAG_DEFINITIONS, 0, &lengthPos, out);
    const u32 count = r->U32();
    Put32(out, count);
    for (u32 d = 0; d < count && r->ok; ++d) {
        const u32 id = r->U32();
        // Skips a zero-terminated string of 16-bit units that the Bloated record does not carry.
        while (r->ok && r->U16()) {
        }
        const u32 v = r->U32(), n = r->U32();
        const u8* columns = r->Take(25ull * v + 8ull * n);
        if (!columns)
            break;
        Put32(out, id);
        Put32(out, v);
        Put32(out, n);
        // The 32-bit product cannot wrap here: Take has just found the same 64-bit size within
        // data whose length is a u32.
        out->Add(columns, 25 * v + 8 * n);
    }
    if (!r->ok)
        return Refuse("the definitions section runs past the data");
    MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, out);
    return true;
}

// Holds the values that only pass through to the output. The Zone belongs to the scratch element's
// set, and defId is not looked up until ReadZones.
struct StripZone {
    u32 defId, seed;
    f32 water;
    Zone* zone;
};

// Works in two passes, as the count stands before the records and oversized zones drop out: 5
// stored zones, one of them with 120 vertices, are written as 4.
bool BloatZones(CZones* scratch, Reader* r, TArray<u8>* out) {
    CZoneSet& set = scratch->set;
    if (!MsChunkRead(MAP_STAGE_STRIP, &r->at, r->end, TAG_ZONES, nullptr))
        return Refuse("the zones section is missing");
    const u32 count = r->U32();
    std::vector<StripZone> kept;
    for (u32 z = 0; z < count && r->ok; ++z) {
        StripZone s{};
        s.defId = r->U32();
        s.seed = r->U8();
        s.water = (f32)r->U16() * WATER_STEP + WATER_BASE;
        const u32 k = r->U32();
        if (!r->Has(8ull * k))
            return Refuse("a zone record runs past the data");
        if (k > ZONE_MAX_VERTICES) {
            LogMsg(2, "Zone vertex count exceeded 100");
            // Only the vertices are left to skip, since a Stripped record has no coverage fields.
            r->Take(8ull * k);
            continue;
        }
        if (k < 3)
            return Refuse("a zone has fewer than 3 vertices");
        const u32 first = set.vertices.Count();
        for (u32 i = 0; i < k; ++i) {
            const f32 x = r->F32(), y = r->F32();
            if (!std::isfinite(x) || !std::isfinite(y))
                return Refuse("a zone's vertex is not finite");
            set.vertices.Add({x, y});
        }
        s.zone = new Zone;
        s.zone->vertexCount = k;
        s.zone->firstVertex = first;
        set.zones.Add(s.zone);
        ZnZoneBuildTree(&set, s.zone);
        // Must come before the second pass, which writes out the zone's coverage offset and rect.
        ZnZoneRasterise(&set, s.zone, scratch->rect);
        kept.push_back(s);
    }
    if (!r->ok)
        return Refuse("the zones section runs past the data");
    u32 lengthPos;
    MsChunkWrite(MAP_STAGE_BLOAT, TAG_ZONES, 0, &lengthPos, out);
    Put32(out, (u32)kept.size());
    for (const StripZone& s : kept) {
        Put32(out, s.defId);
        out->Add((u8)s.seed);
        PutF32(out, s.water);
        Put32(out, s.zone->vertexCount);
        for (u32 i = 0; i < s.zone->vertexCount; ++i) {
            PutF32(out, set.vertices[s.zone->firstVertex + i].x);
            PutF32(out, set.vertices[s.zone->firstVertex + i].y);
        }
        Put32(out, s.zone->coverOffset);
        for (i32 edge : s.zone->cover)
            Put32(out, (u32)edge);
    }
    MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, out);
    return true;
}

}  // namespace

// The readers run in file order and stop at the first refusal; what earlier ones added to the
// element stays there. The order check comes last because it needs both the cluster table and the
// references taken by the zones.
bool DataLoad(CZones* zones, u32 bytes, const void* data, const char16_t* names) {
    Import im{zones, names, {}, {}};
    Reader r{(const u8*)data, (const u8*)data + bytes};
    // Null data becomes an empty range whatever bytes says, so the header read refuses it.
    if (!data)
        r.end = r.at;
    return ReadHeader(&im, &r) && ReadDefinitions(&im, &r) && ReadClusterModels(&im, &r) && ReadZones(&im, &r) &&
           ReadCoverage(&im, &r) && ReadEnd(&im, &r) && CheckClusterOrder(zones);
}

// Definitions and zones are rewritten, the cluster-model and end sections copied, and the coverage
// section is new, written from what BloatZones computed. A refusal can leave a partial result in
// out.
bool DataBloat(CZones* scratch, u32 bytes, const void* data, TArray<u8>* out) {
    Reader r{(const u8*)data, (const u8*)data + bytes};
    if (!data)
        r.end = r.at;
    const u32 magic = r.U32();
    // The version is a single byte here but a 32-bit word in the Bloated header.
    const u32 version = r.U8();
    if (!r.ok || magic != ZN_DATA_MAGIC || version != ZN_DATA_VERSION)
        return Refuse("the stored data has another magic or version");
    Put32(out, ZN_DATA_MAGIC);
    Put32(out, ZN_DATA_VERSION);
    if (!BloatDefinitions(&r, out) || !CopySection(&r, out) || !BloatZones(scratch, &r, out))
        return false;
    CZoneSet& set = scratch->set;
    MsChunkWrite(MAP_STAGE_BLOAT, TAG_COVERAGE, set.coverage.Count(), nullptr, out);
    out->Add(set.coverage.Ptr(), set.coverage.Count());
    return CopySection(&r, out);
}

}  // namespace IZones
