// Lights, light zones and the back end's light slots.
#include "Engine/Gr/GrLight.h"

#include <cmath>
#include <limits>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrBound.h"
#include "Engine/Gr/GrDeviceInt.h"
#include "Engine/Gr/GrPerf.h"
#include "Engine/Gr/GrTrans.h"

namespace {

// Infinity stands for a distance without limit. It compares equal to itself, so Finite can use a
// plain !=, and light commands carry it as it is.
constexpr float UNATTENUATING = std::numeric_limits<float>::infinity();
// The last field starts at offset 56 and takes 4 bytes, hence 60. A field added in AssignSlot must
// raise this.
constexpr u32 LIGHT_COMMAND_BYTES = 60;

class CGrLightZone;

// Place puts an active light into its zone's list or its partition, and TakeOut removes it. The
// fields are sent to the back end only when the light is assigned a slot, so a setter must call
// ReleaseSlot to have a change sent.
class CGrLight : public CHandleObject {
public:
    ~CGrLight() override;
    bool IsOmni() const { return m_type != GR_LIGHT_DIRECTIONAL; }

    CGrLightZone* m_zone = nullptr;
    bool m_zoneOwned = false;  // a clone's light: its zone holds it, not the other way round
    u32 m_type = GR_LIGHT_DIRECTIONAL;
    float m_color[3] = {};        // bytes in memory order (blue, green, red) x intensity / 255
    float m_secondColor[3] = {};
    GrVec3 m_vector = {0, 0, 0};  // direction (unit) or position
    float m_nearDist = UNATTENUATING;
    float m_farDist = UNATTENUATING;
    u32 m_active = 1;
    // The last slot held, kept even after it is lost. It counts only while that slot's owner is
    // this light; otherwise it is just the first slot to try.
    u32 m_slot = 0;
    TLink m_link;
    CPartition::Entry m_entry;
};

// List and partition hold plain pointers. A light from NewLight keeps its zone alive by a
// reference, while a clone keeps its lights alive through m_owned; references in both directions
// would never let either go.
class CGrLightZone : public CHandleObject {
public:
    explicit CGrLightZone(u32 flags) : m_flags(flags) {}
    ~CGrLightZone() override;

    // Directional lights at the head, omni lights at the tail; none of those in the partition.
    TList<CGrLight> m_lights{LINK_OFFSET(CGrLight, m_link)};
    u32 m_flags;
    CPartition* m_partition = nullptr;
    // Kept with m_areaCells so that GrLightZoneClone can build the same grid.
    PartitionRect m_areaRect = {0, 0, 0, 0};
    u32 m_areaCells = 0;
    TArray<CGrLight*> m_owned;  // a clone's lights, one reference each
};

// `slot` is the entry's own index and stays fixed while the entry moves through the list. A null
// owner means the slot is free.
struct SlotEntry {
    u32 slot;
    CGrLight* owner;
    TLink link;
};

// One instance serves the whole process. `global` and `current` hold no reference; ~CGrLightZone
// resets them when they point to the dying zone.
struct LightState {
    SlotEntry slots[GR_LIGHT_SLOTS];
    // Least recently assigned first; owned entries form the tail.
    TList<SlotEntry> lru{LINK_OFFSET(SlotEntry, link)};
    CGrLightZone* global = nullptr;
    CGrLightZone* current = nullptr;
    u32 frameMost = 0;
    TArray<CGrLight*> gathered{64};

    LightState() {
        for (u32 i = 0; i < GR_LIGHT_SLOTS; ++i) {
            slots[i].slot = i;
            slots[i].owner = nullptr;
            lru.LinkTail(&slots[i]);
        }
    }
};

LightState& State() {
    static LightState s;
    return s;
}

bool Finite(float v) {
    return v != UNATTENUATING;
}

CGrLight* LightOf(HGrLight light) {
    CGrLight* l = HandleLookupAs<CGrLight>(light, GR_LIGHT_KEY);
    ASSERTMSG(l, "ptr");
    return l;
}

// The result may be null and callers check it, whereas LightOf asserts by itself.
CGrLightZone* ZoneOf(HGrLightZone zone) {
    return HandleLookupAs<CGrLightZone>(zone, GR_LIGHT_ZONE_KEY);
}

// Gives up the slot so that the next AssignSlot finds another owner and sends the light's data
// again. m_slot stays, so the light may get the same slot back.
void ReleaseSlot(CGrLight* l) {
    LightState& s = State();
    SlotEntry* e = &s.slots[l->m_slot];
    // Another light may have taken the slot since; freeing it then would rob that light.
    if (e->owner != l)
        return;
    e->owner = nullptr;
    s.lru.Unlink(e);
    // Free entries belong at the head, because GrLightResetSlots walks from the tail and stops at
    // the first free one.
    s.lru.LinkHead(e);
}

void TakeOut(CGrLight* l) {
    CGrLightZone* z = l->m_zone;
    if (l->m_link.IsLinked())
        z->m_lights.Unlink(l);
    if (l->IsOmni() && z->m_partition)
        z->m_partition->Remove(l);
}

// An omni light with a finite far distance goes into the partition if there is one, any other
// light into the list. Setters also call this after a move or a new range, so it takes the light
// out of its former place as well.
void Place(CGrLight* l) {
    CGrLightZone* z = l->m_zone;
    if (l->IsOmni() && z->m_partition) {
        if (Finite(l->m_farDist)) {
            z->m_partition->InsertCircle(l, l->m_vector.x, l->m_vector.y, l->m_farDist);
            if (l->m_link.IsLinked())
                z->m_lights.Unlink(l);
            return;
        }
        z->m_partition->Remove(l);
    }
    if (l->m_link.IsLinked())
        z->m_lights.Unlink(l);
    // Directional lights at the head are offered slots first, as SelectZone walks from there.
    if (l->IsOmni())
        z->m_lights.LinkTail(l);
    else
        z->m_lights.LinkHead(l);
}

void BuildArea(CGrLightZone* z, const PartitionRect& rect, u32 chunkTilesXy) {
    if (z->m_partition) {
        z->m_partition->RemoveAll();
        PartitionClear(z->m_partition);
        delete z->m_partition;
        z->m_partition = nullptr;
    }
    z->m_partition = new CPartition;
    // The partition finds its entry inside a CGrLight by this offset, so it is set before any
    // light goes in.
    z->m_partition->m_entryOffset = LINK_OFFSET(CGrLight, m_entry);
    z->m_partition->Create(rect, chunkTilesXy);
    z->m_areaRect = rect;
    z->m_areaCells = chunkTilesXy;
    for (CGrLight* l = z->m_lights.Head(); l;) {
        CGrLight* next = z->m_lights.Next(l);
        if (l->IsOmni())
            Place(l);
        l = next;
    }
}

// The lights tagged in the cells of m_result, each once.
void Gather(CPartition* p, TArray<CGrLight*>* out) {
    out->Truncate(0);
    // A light whose circle covers four cells turns up four times. The first sighting writes the
    // new stamp, say 7; the other three find 7 and skip it. Raising the counter makes old marks
    // stale without clearing them.
    const u32 stamp = ++p->m_queryStamp;
    for (CPartition::Cell* cell : p->m_result) {
        for (IPartition::Tag* t = cell->tags.Head(); t; t = cell->tags.Next(t)) {
            CGrLight* l = static_cast<CGrLight*>(t->object);
            if (l->m_entry.stamps[0] == stamp)
                continue;
            l->m_entry.stamps[0] = stamp;
            out->Add(l);
        }
    }
}

void SetColorOf(float out[3], const u8 color[3], float intensity) {
    // Byte 51 at intensity 2 gives 51 * 2 / 255 = 0.4. Nothing is clamped, so results above 1 are
    // possible.
    for (u32 k = 0; k < 3; ++k)
        out[k] = (float)color[k] * intensity / 255.0f;
}

// The light's slot for a model whose batch uses `used`; GR_LIGHT_SLOTS when none is free.
u32 AssignSlot(u32 deviceId, CGrLight* l, u32 used) {
    LightState& s = State();
    SlotEntry* e = &s.slots[l->m_slot];
    // The light still has its slot and its data was sent, so only its place in the list is renewed
    // and no command goes out.
    if (e->owner == l) {
        s.lru.Unlink(e);
        s.lru.LinkTail(e);
        return l->m_slot;
    }
    // The old slot is taken again if it has no owner and the batch does not use it. Otherwise the
    // search starts at the head: with used = 5 (slots 0 and 2) and list order 0, 2, 3 it picks 3.
    if (e->owner || (used & (1u << e->slot))) {
        for (e = s.lru.Head(); e && (used & (1u << e->slot)); e = s.lru.Next(e)) {
        }
        if (!e)
            return GR_LIGHT_SLOTS;
    }
    // A light that loses its slot here is not told; its own owner test fails next time.
    e->owner = l;
    s.lru.Unlink(e);
    s.lru.LinkTail(e);
    l->m_slot = e->slot;
    CGrCommand* cmd = GrDeviceAlloc(GrDeviceLookupId(deviceId), 2, LIGHT_COMMAND_BYTES);
    GrCommandPut(cmd, 4, DDI_CMD_LIGHT);
    GrCommandPut(cmd, 8, l->m_slot);
    GrCommandPut(cmd, 12, l->m_type);
    for (u32 k = 0; k < 3; ++k) {
        GrCommandPutF(cmd, 16 + 4 * k, l->m_color[k]);
        GrCommandPutF(cmd, 28 + 4 * k, l->m_secondColor[k]);
    }
    GrCommandPutF(cmd, 40, l->m_vector.x);
    GrCommandPutF(cmd, 44, l->m_vector.y);
    GrCommandPutF(cmd, 48, l->m_vector.z);
    GrCommandPutF(cmd, 52, l->m_nearDist);
    GrCommandPutF(cmd, 56, l->m_farDist);
    return l->m_slot;
}

// `mask` collects the slots of one GrLightSelect call, while `used` comes from the caller and
// keeps slots it already marks from being taken from their owners.
struct Selection {
    u32 deviceId;
    const CGrBound& bound;
    bool omni;
    u32* mask;
    u32* used;
};

// False means the slots ran out; a light passed over for its range or type is no failure. Bits set
// before that stay in both masks.
bool SelectZone(CGrLightZone* z, const Selection& sel) {
    u32 given = 0;
    auto use = [&](CGrLight* l) {
        if (Finite(l->m_nearDist)) {
            // A light at x = 10 with far distance 5 covers 5 to 15. The near distance of
            // directional lights stays infinite, so they skip this test.
            const GrVec3 lo = {l->m_vector.x - l->m_farDist, l->m_vector.y - l->m_farDist, l->m_vector.z - l->m_farDist};
            const GrVec3 hi = {l->m_vector.x + l->m_farDist, l->m_vector.y + l->m_farDist, l->m_vector.z + l->m_farDist};
            if (!sel.bound.OverlapsBox(lo, hi))
                return true;
        }
        if (l->IsOmni() && !sel.omni)
            return true;
        const u32 slot = AssignSlot(sel.deviceId, l, *sel.used);
        if (slot >= GR_LIGHT_SLOTS)
            return false;
        *sel.mask |= 1u << slot;
        *sel.used |= 1u << slot;
        ++given;
        return true;
    };
    for (CGrLight* l = z->m_lights.Head(); l; l = z->m_lights.Next(l)) {
        ASSERTMSG(!z->m_partition || !l->IsOmni() || !Finite(l->m_farDist),
                  "!light->IsOmni() || light->GetFarDist() == UNATTENUATING_NEAR_DIST");
        if (!use(l))
            return false;
    }
    if (z->m_partition && sel.omni) {
        const GrVec3& c = sel.bound.m_center;
        const float r = sel.bound.m_sphereRadius;
        // Cells lie in x and y only: centre (100, 50) with radius 20 asks for (80, 30) to (120,
        // 70). Height plays no part in the query.
        z->m_partition->Query(z->m_partition->GetCellRect({c.x - r, c.y - r, c.x + r, c.y + r}));
        TArray<CGrLight*>& gathered = State().gathered;
        Gather(z->m_partition, &gathered);
        for (CGrLight* l : gathered)
            if (!use(l))
                return false;
    }
    LightState& s = State();
    // Reached only when no candidate was refused a slot. The peak is that of a single zone, not a
    // sum over a model's zones.
    if (given > s.frameMost)
        s.frameMost = given;
    return true;
}

CGrLight* NewLight(CGrLightZone* z, u32 type, const u8 color[3], float intensity) {
    CGrLight* l = new CGrLight;
    // The zone must be set before Place, which works through it. The range is still infinite, so a
    // new omni light starts in the list.
    l->m_zone = z;
    z->IncRef();
    l->m_type = type;
    SetColorOf(l->m_color, color, intensity);
    Place(l);
    return l;
}

// Takes no reference: the global lights keep the zone alive. Once it dies, its destructor clears
// s.global and the next call builds a new one.
CGrLightZone* GlobalZone() {
    LightState& s = State();
    if (!s.global) {
        s.global = new CGrLightZone(0);
        if (!s.current)
            s.current = s.global;
    }
    return s.global;
}

CGrLight::~CGrLight() {
    TakeOut(this);
    // A light at this address later must not find the slot still its own.
    ReleaseSlot(this);
    // Comes last, because it may destroy the zone that TakeOut has just used.
    if (!m_zoneOwned)
        m_zone->DecRef();
}

CGrLightZone::~CGrLightZone() {
    // The lights' destructors reach into this zone's list and partition, so they must run while
    // both still exist.
    for (CGrLight* l : m_owned)
        l->DecRef();
    m_owned.Clear();
    LightState& s = State();
    if (s.global == this)
        s.global = nullptr;
    // s.global is settled by now, so when the global zone itself dies, current becomes null.
    if (s.current == this)
        s.current = s.global;
    if (m_partition) {
        m_partition->RemoveAll();
        PartitionClear(m_partition);
        delete m_partition;
    }
    m_lights.UnlinkAll();
}

}  // namespace

HGrLightZone GrLightZoneCreate(u32 flags) {
    ASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
    return HandleCreateAs<HGrLightZone>(new CGrLightZone(flags), "HGrLightZone", GR_LIGHT_ZONE_KEY);
}

void GrLightZoneSetArea(HGrLightZone zone, const PartitionRect& rect, u32 chunkTilesXy) {
    // A null handle means the global zone. A handle that yields no zone asserts, while an absent
    // global zone is only logged.
    CGrLightZone* z = zone ? ZoneOf(zone) : State().global;
    ASSERTMSG(!zone || z, "ptr");
    if (!z) {
        LogMsg(2, "GrLightZoneSetArea: there is no global zone");
        return;
    }
    // Refused before BuildArea runs, so a partition the zone already has stays in use.
    if (!PartitionFits(rect, chunkTilesXy)) {
        LogMsg(2, "GrLightZoneSetArea: area (%g, %g) - (%g, %g) in cells of %u tiles refused", rect.x0, rect.y0,
               rect.x1, rect.y1, chunkTilesXy);
        return;
    }
    BuildArea(z, rect, chunkTilesXy);
}

void GrLightZoneSetCurrent(HGrLightZone zone) {
    CGrLightZone* z = ZoneOf(zone);
    ASSERTMSG(z, "ptr");
    State().current = z;
}

void GrLightZoneResetCurrent() {
    State().current = State().global;
}

CHandleObject* GrLightZoneGetCurrent() {
    return State().current;
}

// The clone carries one reference for the caller. Its grid is built before the lights are copied,
// so that Place can enter them directly.
CHandleObject* GrLightZoneClone(CHandleObject* zone) {
    CGrLightZone* src = static_cast<CGrLightZone*>(zone);
    ASSERTMSG(src, "ptr");
    CGrLightZone* z = new CGrLightZone(src->m_flags);
    z->IncRef();
    if (src->m_partition)
        BuildArea(z, src->m_areaRect, src->m_areaCells);
    auto copy = [&](const CGrLight* from) {
        CGrLight* l = new CGrLight;
        l->IncRef();
        l->m_zone = z;
        l->m_zoneOwned = true;
        l->m_type = from->m_type;
        for (u32 k = 0; k < 3; ++k) {
            l->m_color[k] = from->m_color[k];
            l->m_secondColor[k] = from->m_secondColor[k];
        }
        l->m_vector = from->m_vector;
        l->m_nearDist = from->m_nearDist;
        l->m_farDist = from->m_farDist;
        l->m_active = from->m_active;
        // Only a first choice: the slot's owner is not the copy, so the copy still goes through
        // its own assignment.
        l->m_slot = from->m_slot;
        z->m_owned.Add(l);
        if (l->m_active)
            Place(l);
    };
    // Deactivated lights are in neither the list nor the partition, so they are not cloned.
    for (CGrLight* l = src->m_lights.Head(); l; l = src->m_lights.Next(l))
        copy(l);
    if (src->m_partition) {
        src->m_partition->Query(src->m_partition->m_fullCellRect);
        TArray<CGrLight*> found(64);
        Gather(src->m_partition, &found);
        for (CGrLight* l : found)
            copy(l);
    }
    return z;
}

HGrLight GrLightCreate(HGrLightZone zone, u32 type, const u8 color[3], float intensity) {
    ASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
    CGrLightZone* z = ZoneOf(zone);
    ASSERTMSG(z, "zonePtr");
    if (type >= GR_LIGHTTYPES) {
        LogMsg(2, "GrLightCreate: light type %u refused", type);
        return nullptr;
    }
    return HandleCreateAs<HGrLight>(NewLight(z, type, color, intensity), "HGrLight", GR_LIGHT_KEY);
}

HGrLight GrLightCreateGlobal(u32 type, const u8 color[3], float intensity) {
    ASSERTMSG(PropIsInteractive(), "PropIsInteractive()");
    // Checked before GlobalZone runs, so a refused type does not create the zone.
    if (type >= GR_LIGHTTYPES) {
        LogMsg(2, "GrLightCreateGlobal: light type %u refused", type);
        return nullptr;
    }
    return HandleCreateAs<HGrLight>(NewLight(GlobalZone(), type, color, intensity), "HGrLight", GR_LIGHT_KEY);
}

void GrLightActivate(HGrLight light) {
    CGrLight* l = LightOf(light);
    if (l->m_active)
        return;
    l->m_active = 1;
    ReleaseSlot(l);
    Place(l);
}

void GrLightDeactivate(HGrLight light) {
    CGrLight* l = LightOf(light);
    if (!l->m_active)
        return;
    // An inactive light keeps its values and setters still change them; GrLightActivate places it
    // by what they are then.
    l->m_active = 0;
    ReleaseSlot(l);
    TakeOut(l);
}

void GrLightSetColor(HGrLight light, const u8 color[3], float intensity) {
    CGrLight* l = LightOf(light);
    SetColorOf(l->m_color, color, intensity);
    ReleaseSlot(l);
}

void GrLightSetSecondColor(HGrLight light, const u8 color[3], float intensity) {
    CGrLight* l = LightOf(light);
    SetColorOf(l->m_secondColor, color, intensity);
    ReleaseSlot(l);
}

void GrLightSetDirection(HGrLight light, const GrVec3& direction, bool throughWorld) {
    CGrLight* l = LightOf(light);
    ASSERTMSG(l->m_type == GR_LIGHT_DIRECTIONAL, "m_type == GR_LIGHT_DIRECTIONAL");
    GrVec3 d = throughWorld ? GrTransformGetMatrix(GR_TRANSFORM_WORLD)->TransformVector(direction) : direction;
    const float lengthSq = d.x * d.x + d.y * d.y + d.z * d.z;
    // (0, 3, 4) has a squared length of 25, so k is about 0.2 and the result about (0, 0.6, 0.8).
    // A zero vector is kept as it is, since it has no inverse length.
    if (lengthSq > 0) {
        const float k = MathFastRsqrt(lengthSq);
        d = {d.x * k, d.y * k, d.z * k};
    }
    l->m_vector = d;
    ReleaseSlot(l);
}

void GrLightSetPosition(HGrLight light, const GrVec3& position, bool throughWorld) {
    CGrLight* l = LightOf(light);
    ASSERTMSG(l->m_type != GR_LIGHT_DIRECTIONAL, "m_type != GR_LIGHT_DIRECTIONAL");
    const GrVec3 p = throughWorld ? GrTransformGetMatrix(GR_TRANSFORM_WORLD)->TransformPoint(position) : position;
    // An unchanged position keeps the slot and saves a command.
    if (p.x == l->m_vector.x && p.y == l->m_vector.y && p.z == l->m_vector.z)
        return;
    l->m_vector = p;
    ReleaseSlot(l);
    if (l->m_active)
        Place(l);
}

void GrLightSetRange(HGrLight light, float nearDist, float farDist) {
    CGrLight* l = LightOf(light);
    ASSERTMSG(l->m_type != GR_LIGHT_DIRECTIONAL, "m_type != GR_LIGHT_DIRECTIONAL");
    if (nearDist == l->m_nearDist && farDist == l->m_farDist)
        return;
    l->m_nearDist = nearDist;
    l->m_farDist = farDist;
    ReleaseSlot(l);
    // A far distance that turns finite or infinite can move the light between list and partition.
    if (l->m_active)
        Place(l);
}

// The order is a priority, since slots may run out: the extra zone, then the given or current one,
// then the global zone unless the flags forbid it. *usedMask is not cleared here and carries over
// the slots of earlier calls.
bool GrLightSelect(u32 deviceId, const void* zone, const void* extraZone, const CGrBound& bound, bool omni,
                   u32* lightMask, u32* usedMask) {
    LightState& s = State();
    *lightMask = 0;
    const Selection sel{deviceId, bound, omni, lightMask, usedMask};
    if (extraZone && !SelectZone(static_cast<CGrLightZone*>(const_cast<void*>(extraZone)), sel))
        return false;
    CGrLightZone* z = zone ? static_cast<CGrLightZone*>(const_cast<void*>(zone)) : s.current;
    if (!z)
        return true;
    if (!SelectZone(z, sel))
        return false;
    if (z != s.global && !(z->m_flags & GR_LIGHT_ZONE_NO_GLOBAL) && s.global)
        return SelectZone(s.global, sel);
    return true;
}

void GrLightResetSlots() {
    LightState& s = State();
    // Owned entries form the tail, so the walk can stop at the first free one. Lights are sent
    // again at their next use.
    for (SlotEntry* e = s.lru.Tail(); e && e->owner; e = s.lru.Prev(e))
        e->owner = nullptr;
}

void GrLightEndFrame() {
    LightState& s = State();
    // Reports the peak since the last call, then starts over.
    GrPerfCount(GR_COUNTER_MAX_LIGHTS, s.frameMost);
    s.frameMost = 0;
}
