// The zones' definition table and model tables, and the level tables every part reads.
#include <algorithm>
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Map/Zones/ZnInt.h"
#include "Engine/Model/MdlCollision.h"

namespace IZones {

namespace {

// Level L: multiplier, divisor, addend of the radius in chunks.
constexpr u32 LEVEL_MULTIPLIER[ZONE_LEVEL_COUNT] = {1920, 4416, 7296, 12288, 15360};
constexpr u32 LEVEL_ADDEND[ZONE_LEVEL_COUNT] = {4, 1, 1, 1, 1};
// Indexed by fade class: how far before the end of the level's range the fade starts.
constexpr u32 FADE_OFFSET[3] = {500, 1000, 2000};
constexpr u32 CYLINDER_BYTES = 16;  // {u32 kind, f32 a, f32 b, ...}

// The limit doubles with each level, from a tenth of CHUNK_UNITS at level 0. A radius equal to a
// limit goes to the next level, and the last level takes everything larger.
u32 LayerLevel(f32 radius) {
    for (u32 level = 0; level + 1 < ZONE_LEVEL_COUNT; ++level)
        if (radius < 0.1f * CHUNK_UNITS * (f32)(1u << level))
            return level;
    return ZONE_LEVEL_COUNT - 1;
}

// Fading starts the class's offset before the end of the range, but not before its middle. At
// detail 1, level 0 the range is 1920: class 0 gives 1420, while class 2, whose offset exceeds the
// range, gives 960.
f32 FadeStart(u32 detail, u32 level, u32 fadeClass) {
    const u32 range = LevelRange(detail, level);
    const u32 offset = FADE_OFFSET[fadeClass < 3 ? fadeClass : 1];
    // Guards the unsigned subtraction, which would wrap when the offset is larger than the range.
    const u32 faded = range > offset ? range - offset : 0;
    return (f32)std::max(faded, range / 2);
}

// A model without a collision file keeps the values it was constructed with.
void ReadCollision(InstanceModel* model) {
    HFile file = ModelOpenCollisionFile(model->name.c_str(), nullptr);
    if (!file)
        return;
    TArray<u8> cylinders;
    u32 skeletonFlags = 0, geometryFlags = 0;
    ModelReadCollisionInfo(file, &skeletonFlags, &geometryFlags, nullptr, &cylinders);
    HandleClose(file);
    model->keepVisible = ((skeletonFlags | geometryFlags) & 0x40) ? 1 : 0;
    // Walks whole 16-byte records; a shorter tail is ignored.
    for (u32 at = 0; at + CYLINDER_BYTES <= cylinders.Count(); at += CYLINDER_BYTES) {
        u32 kind;
        f32 a, b;
        std::memcpy(&kind, cylinders.Ptr() + at, 4);
        std::memcpy(&a, cylinders.Ptr() + at + 4, 4);
        std::memcpy(&b, cylinders.Ptr() + at + 8, 4);
        if (!std::isfinite(a) || !std::isfinite(b))
            continue;
        if (kind == 0) {
            // Kind 0 fills the height only while it is still 0, whereas kind 1 overwrites it, so a
            // nonzero kind 1 height wins in either order.
            if (model->height == 0)
                model->height = b;
            // The larger of b and 2a times about 6.79, held to 3000..16000: a = 200, b = 1000
            // gives about 6788, while a = 100, b = 300 gives about 2036 and is raised to 3000.
            const f32 reach = std::max(b, 2 * a) * 5.2083335f / 0.767327f;
            model->visDistance = std::clamp(reach, 3000.0f, 16000.0f);
        } else if (kind == 1) {
            model->radius = a;
            model->height = b;
        }
    }
}

}  // namespace

u32 LevelRange(u32 detail, u32 level) {
    ASSERTMSG(level < ZONE_LEVEL_COUNT, "level < ZONE_LEVEL_COUNT");
    // From detail 2 on, level 0 reaches twice as far: 1920 at detail 1, but 7680 at detail 2.
    if (level == 0 && detail >= 2)
        return 2 * detail * LEVEL_MULTIPLIER[0];
    return detail * LEVEL_MULTIPLIER[level];
}

// The divisor doubles with the level, as the chunks do, and the division truncates. At detail 1,
// level 0 gives 1920 / 96 + 4 = 24 and level 1 gives 4416 / 192 + 1 = 24.
u32 LevelRadius(u32 detail, u32 level) {
    return LevelRange(detail, level) / (96u << level) + LEVEL_ADDEND[level];
}

f32 LevelDrawRange(u32 detail, u32 level) {
    // One chunk less than the radius. The addends are at least 1, so the unsigned subtraction does
    // not wrap even at detail 0.
    return (f32)(LevelRadius(detail, level) - 1) * CHUNK_UNITS * (f32)(1u << level);
}

// The key of the model tables, which makes lookups ignore case; the entries keep the name as first
// given.
std::u16string FoldName(const char16_t* name) {
    std::u16string key;
    for (const char16_t* p = name; *p; ++p)
        key.push_back(CharToLower(*p));
    return key;
}

// Id 0 reuses a freed id or appends a slot. The arrays are trusted as given: ReadColumns is what
// checks counts and ranges on the load path.
ZoneDef* ZnDefCreate(CZones* zones, u32 id, u32 layerCount, const u32* fadeClass, const f32* radius,
                     const f32* exclusion, const f32* density, const f32* scale, const u8* pattern,
                     const u32* modelCounts, const f32* cumulative, const u32* flags,
                     const char16_t* const* names) {
    TArray<ZoneDef*>& defs = zones->defs;
    if (id == 0)
        id = zones->freeIds.Count() ? zones->freeIds.Pop() : defs.Count();
    ASSERTMSG(id < ZONE_DEF_LIMIT, "id < ZONE_DEF_LIMIT");
    // Slots skipped on the way to id stay null, so readers of the table must allow for gaps: id 9
    // in a table of 4 adds 6 entries.
    while (defs.Count() <= id)
        defs.Add(nullptr);
    ASSERTMSG(!defs[id], "!m_defArray[id]");

    auto* def = new ZoneDef;
    def->id = id;
    // Running start of each layer's models in the definition's flat arrays: layers of 3 and 2
    // models start at 0 and 3.
    u32 first = 0;
    for (u32 i = 0; i < layerCount; ++i) {
        ZoneLayer layer{};
        layer.mipLevel = LayerLevel(radius[i]);
        layer.fadeClass = fadeClass[i] < 3 ? fadeClass[i] : 1;
        // Computed from the map's detail at this moment; a later change of detail does not reach
        // it by itself.
        layer.fadeStart = FadeStart(zones->map.detail, layer.mipLevel, layer.fadeClass);
        layer.radius = radius[i];
        layer.exclusion = exclusion[i];
        layer.density = density[i];
        ASSERTMSG(scale[i] >= 0 && scale[i] <= 0.5f, "curr->scale >= 0 && curr->scale <= 0.5f");
        layer.scale = scale[i];
        layer.pattern = pattern[i];
        layer.modelCount = modelCounts[i];
        layer.firstModel = first;
        first += modelCounts[i];
        def->layers.push_back(layer);
    }
    def->cumulative.assign(cumulative, cumulative + first);
    def->flags.assign(flags, flags + first);
    for (u32 m = 0; m < first; ++m)
        def->names.emplace_back(names[m]);
    def->models.assign(first, nullptr);
    def->modelDistance.assign(first, 0.0f);
    if (!first)
        LogMsg(1, "Zones: Zone id #%d has zero models", (int)id);
    defs[id] = def;
    return def;
}

void ZnDefAddRef(ZoneDef* def) {
    ++def->refCount;
}

// Dropping the last reference does not delete the definition; ZnDefPurge does that.
void ZnDefRelease(ZoneDef* def) {
    ASSERTMSG(def->refCount, "def->refCount");
    --def->refCount;
}

// Deletes unreferenced definitions and offers their ids for reuse, so a pointer held without a
// reference dangles afterwards. Slot 0 is passed over, as id 0 stands for "no definition" in a
// zone record.
void ZnDefPurge(CZones* zones) {
    TArray<ZoneDef*>& defs = zones->defs;
    ASSERTMSG(defs.Count(), "m_defArray.Count()");
    for (u32 id = 1; id < defs.Count(); ++id) {
        if (defs[id] && !defs[id]->refCount) {
            delete defs[id];
            defs[id] = nullptr;
            zones->freeIds.Add(id);
        }
    }
}

// The collision file is read on the first request only, and a model whose file did not open is
// kept too, so it is not tried again. The entry is held by pointer and stays put when the table
// grows.
InstanceModel* ZnModelGet(CZones* zones, const char16_t* name) {
    auto [found, fresh] = zones->instanceModels.try_emplace(FoldName(name));
    if (fresh) {
        found->second = std::make_unique<InstanceModel>();
        found->second->name = name;
        ReadCollision(found->second.get());
    }
    return found->second.get();
}

// Takes referenced definitions in id order, then their level-0 layers and models in order.
// CheckClusterOrder compares against this order, so changing it would make existing data fail to
// load. The pointers lead into the definitions and last only as long as they do.
std::vector<const std::u16string*> GroundCoverNames(const CZones* zones) {
    std::vector<const std::u16string*> names;
    std::unordered_set<std::u16string> seen;
    for (const ZoneDef* def : zones->defs) {
        if (!def || !def->refCount)
            continue;
        for (const ZoneLayer& layer : def->layers) {
            if (layer.mipLevel != 0)
                continue;
            for (u32 m = 0; m < layer.modelCount; ++m) {
                const std::u16string& name = def->names[layer.firstModel + m];
                // Names differing only in case count once, under the first spelling met.
                if (seen.insert(FoldName(name.c_str())).second)
                    names.push_back(&name);
            }
        }
    }
    return names;
}

const ClusterModel* ZnClusterModelFind(const CZones* zones, const char16_t* name) {
    const auto found = zones->clusterModels.find(FoldName(name));
    return found == zones->clusterModels.end() ? nullptr : found->second.get();
}

void ZnClusterModelsSet(CZones* zones, u32 count, const char16_t* const* names, const u32 (*sizes)[2]) {
    // Destroys the old entries, so pointers from ZnClusterModelFind do not survive this call.
    zones->clusterModels.clear();
    for (u32 i = 0; i < count; ++i) {
        auto [found, fresh] = zones->clusterModels.try_emplace(FoldName(names[i]));
        // The size already includes the new entry, so indices start at 1. A repeated name keeps
        // its first entry and uses up no index: "A", "b", "a" give A = 1 and b = 2.
        if (fresh)
            found->second = std::make_unique<ClusterModel>(
                ClusterModel{names[i], (u32)zones->clusterModels.size(), sizes[i][0], sizes[i][1]});
    }
}

}  // namespace IZones
