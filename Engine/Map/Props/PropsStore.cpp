// The props object and its records: creation, ids, model data by file name, the own-outline
// vertex store and the placements handed to the line-of-sight build.
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Props/PropsInt.h"

namespace {

// Creates and destroys the props object and fills its records. PropsAddProp links each new record
// to model data shared by folded file name, then files it either in the always list or, through
// PropsPlace, in the partition. The object owns the records, while the lists and the partition
// refer to them by address. The getters hand out ids, placements and pathing data from what is
// stored. The distance scale is shared by all props objects and read when one is created, so it
// must be set before PropsCreate.
u32 s_distanceScale = 1;

}  // namespace

std::u16string PropsFoldName(const char16_t* name) {
    std::u16string key;
    // Only A to Z fold, so other letters must match exactly; a null name gives the empty key.
    for (const char16_t* c = name; c && *c; ++c)
        key.push_back(*c >= u'A' && *c <= u'Z' ? (char16_t)(*c - u'A' + u'a') : *c);
    return key;
}

CProps* PropsCreate(const MapRect& rect) {
    CProps* props = new CProps;
    props->rect = rect;
    props->maxDistance = std::min(PROPS_DRAW_DISTANCE * (f32)s_distanceScale, PROPS_MAX_DRAW_DISTANCE);
    const PartitionRect area{rect.x0, rect.y0, rect.x1, rect.y1};
    // A refused rect still yields a usable object: PropsPlace then skips the insertion, and the
    // records are stored as usual.
    if (PartitionFits(area, PROPS_PARTITION_TILES)) {
        props->partition.m_entryOffset = LINK_OFFSET(Prop, partitionEntry);
        props->partition.Create(area, PROPS_PARTITION_TILES);
    } else {
        LogMsg(2, "Props: the map rect (%g, %g, %g, %g) takes no partition; only props seen at any distance draw",
               rect.x0, rect.y0, rect.x1, rect.y1);
    }
    return props;
}

void PropsPlace(CProps* props, Prop* prop, f32 radius) {
    if (prop->flags & PROP_FLAG_ALWAYS)
        return;
    if (props->partition.m_created)
        props->partition.InsertCircle(prop, prop->position[0], prop->position[1], radius);
}

void PropsDestroy(CProps* props) {
    ASSERTMSG(props, "props");
    // A record holds its model as a plain handle, which deleting the record would not close.
    for (const auto& prop : props->props)
        HandleCloseSafe(prop->model);
    delete props;
}

void PropsSetDistanceScale(u32 scale) {
    s_distanceScale = scale ? scale : 1;
}

void PropsSetFadeEnabled(CProps* props, u32 enable) {
    if (props)
        props->fadeDisabled = !enable;
}

PropModelData* PropsModelData(CProps* props, const char16_t* name) {
    // A new key starts as a null pointer, filled below. The data sits on the heap, so pointers
    // kept in props survive a rehash of the map.
    std::unique_ptr<PropModelData>& data = props->models[PropsFoldName(name)];
    if (!data) {
        data = std::make_unique<PropModelData>();
        data->name = name;
    }
    return data.get();
}

Prop* PropsAddProp(CProps* props, const char16_t* model, const f32 position[3], const f32 forward[3],
                   const f32 up[3], f32 scale, f32 radius, u32 flags, const f32* points, u32 pointCount) {
    auto prop = std::make_unique<Prop>();
    prop->index = (u32)props->props.size();
    for (u32 k = 0; k < 3; ++k) {
        prop->position[k] = position[k];
        prop->forward[k] = forward[k];
        prop->up[k] = up[k];
    }
    prop->scale = scale;
    prop->radius = radius;
    prop->flags = flags;
    prop->modelData = PropsModelData(props, model);
    // The data's radius is used as it stands, but the model's is scaled: with radius 0, a model
    // radius of 50 and scale 2, the circle gets 100.
    if (flags & PROP_FLAG_ALWAYS)
        props->always.push_back(prop.get());
    else if (radius > 0)
        PropsPlace(props, prop.get(), radius);
    else if (prop->modelData->radius > 0)
        PropsPlace(props, prop.get(), prop->modelData->radius * scale);
    else
        PropsPlace(props, prop.get(), PROPS_DEFAULT_RADIUS);
    if (pointCount) {
        // The store holds two floats a point, so 12 floats already there make this prop's run
        // start at point 6.
        prop->outlineFirst = (u32)(props->vertices.size() / 2);
        prop->outlineCount = pointCount;
        props->vertices.insert(props->vertices.end(), points, points + 2 * (size_t)pointCount);
    }
    // The move hands over ownership without moving the record, so the addresses already filed
    // above stay valid.
    props->props.push_back(std::move(prop));
    return props->props.back().get();
}

u32 PropsGetCount(const CProps* props) {
    ASSERTMSG(props, "props");
    return (u32)props->props.size();
}

i32 PropsFindById(const CProps* props, u32 id) {
    ASSERTMSG(props, "props");
    const auto found = props->ids.find(id);
    return found == props->ids.end() ? -1 : (i32)found->second;
}

void PropsGetPlacements(const CProps* props, TArray<StSource>* placements) {
    ASSERTMSG(props, "props");
    for (const auto& p : props->props) {
        StSource s{p->modelData->name.c_str(), {}, {}, {}, p->scale, p->hasId ? (i32)p->id : -1, p->flags};
        for (u32 k = 0; k < 3; ++k) {
            s.position[k] = p->position[k];
            s.forward[k] = p->forward[k];
            s.up[k] = p->up[k];
        }
        placements->Add(s);
    }
}

const u16* PropsGetPathingLayers(const CProps* props, u32* count) {
    ASSERTMSG(props, "props");
    *count = (u32)props->layers.size();
    // The pointer leads into the object's own storage and must not outlive it.
    return props->layers.empty() ? nullptr : props->layers.data();
}

void PropsGetPathingOutlines(const CProps* props, TArray<u8>* outlines, TArray<u8>* portalPoints) {
    ASSERTMSG(props, "props");
    ASSERTMSG(outlines, "collisionPoints");
    ASSERTMSG(portalPoints, "portalPoints");
    if (!props->outlines.empty())
        outlines->Add(props->outlines.data(), (u32)props->outlines.size());
    if (!props->portals.empty())
        portalPoints->Add((const u8*)props->portals.data(), (u32)(props->portals.size() * sizeof(f32)));
}

// Angles are in radians. All zero gives forward (0, 1, 0) and up (0, 0, -1); c turns forward about
// up, which does not depend on it. Both results are unit length and perpendicular.
void PropAnglesToAxes(f32 a, f32 b, f32 c, f32 forward[3], f32 up[3]) {
    const f32 sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sc = std::sin(c),
              cc = std::cos(c);
    forward[0] = sc * cb - cc * sa * sb;
    forward[1] = cc * ca;
    forward[2] = -sb * sc - cc * sa * cb;
    up[0] = -sb * ca;
    up[1] = -sa;
    up[2] = -ca * cb;
}
