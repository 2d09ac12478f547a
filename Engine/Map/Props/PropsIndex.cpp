// The props by index: their models, sequences, colours and texture callbacks, and the picking
// queries against their cylinders, drawn models and collision layers.
#include <cmath>
#include <cstring>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Props/PropsInt.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlCollision.h"
#include "Engine/Model/MdlSeq.h"

namespace {

// Shorter rays are not tested against the cylinder.
constexpr f32 PICK_MIN_LENGTH = 0.1f;

// The by-index functions get their prop here. The props object keeps ownership, and a const one
// still yields a prop that can be changed.
Prop* At(const CProps* props, u32 index) {
    ASSERTMSG(props, "props");
    ASSERTMSG(index < props->props.size(), "propIndex < props->propArray.Count()");
    return props->props[index].get();
}

// The texture the adjustments act on, put back to its source image first: blit slot 2, else
// slot 1 (a new handle; null when the model has neither). slot2 tells which.
HGrTexture AdjustedTexture(HModel model, u32* slot2) {
    // The caller closes the returned handle. When null is returned, slot2 is not written.
    HGrTexture texture = nullptr, second = nullptr;
    for (u32 slot : {2u, 1u}) {
        ModelGetBlitTexture(model, slot, &texture, &second);
        // Only the first texture is used, but the call may hand out two handles, so the second is
        // closed on every turn.
        HandleCloseSafe(second);
        if (texture) {
            // Without the reset, a second adjustment would be applied on top of the first instead
            // of to the source image.
            ModelResetBlitTexture(model, slot);
            *slot2 = slot == 2;
            return texture;
        }
    }
    return nullptr;
}

// Compares by bits like the memcmp in PropsSetColor, so 0.0 and -0.0 count as different.
u32 Bits(f32 value) {
    u32 bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

}  // namespace

void PropApplyTextureCallback(CProps* props, Prop* prop) {
    // The prop must have a nonzero callbackIndex, since 0 stands for no callback.
    const PropsCallback& entry = props->callbacks[prop->callbackIndex];
    u32 slot2;
    if (HGrTexture texture = AdjustedTexture(prop->model, &slot2)) {
        entry.callback(texture, entry.user, slot2);
        // The texture is closed as soon as the callback returns; the handle passed to it is not
        // the callback's to keep.
        HandleClose(texture);
    }
}

void PropApplyColor(CProps* props, Prop* prop) {
    // Needs a nonzero colourIndex for the same reason; PropCreateModel tests for it before
    // calling.
    const f32* v = props->colours[prop->colourIndex].values;
    u32 slot2;
    if (HGrTexture texture = AdjustedTexture(prop->model, &slot2)) {
        GrTextureAdjustColor(texture, v[0], v[1], v[2], v[3], v[4]);
        HandleClose(texture);
    }
}

void PropsResetBlitTexture(CProps* props, u32 index, u32 slot) {
    const Prop* prop = At(props, index);
    if (prop->model)
        ModelResetBlitTexture(prop->model, slot);
}

const char16_t* PropsGetModelName(const CProps* props, u32 index) {
    const Prop* prop = At(props, index);
    return prop->model ? prop->modelData->name.c_str() : nullptr;
}

HModel PropsGetModel(const CProps* props, u32 index) {
    const Prop* prop = At(props, index);
    // The caller owns this handle and must close it.
    return prop->model ? (HModel)HandleDuplicate(prop->model) : nullptr;
}

void PropsPlaySequence(CProps* props, u32 index, u32 sequence, u32 flags) {
    Prop* prop = At(props, index);
    // Stored even without a model, because PropCreateModel starts the stored sequence when it
    // makes one.
    prop->sequence = sequence;
    prop->sequenceFlags = flags;
    if (prop->model)
        ModelSeqPlay(prop->model, sequence, flags);
}

void PropsSetColor(CProps* props, u32 index, const f32 values[5]) {
    Prop* prop = At(props, index);
    // The key only speeds up the search. It ignores order, so (1, 0, 0, 0, 0) and (0, 1, 0, 0, 0)
    // share a key, and the memcmp tells them apart.
    const u32 key = Bits(values[0]) ^ Bits(values[1]) ^ Bits(values[2]) ^ Bits(values[3]) ^ Bits(values[4]);
    u32 found = 0;
    // Starts at 1 because index 0 means no colour; found staying 0 therefore also means not found.
    for (u32 i = 1; i < props->colours.size() && !found; ++i)
        if (props->colours[i].key == key && std::memcmp(props->colours[i].values, values, sizeof(f32) * 5) == 0)
            found = i;
    if (!found) {
        PropsColour entry;
        entry.key = key;
        std::memcpy(entry.values, values, sizeof(f32) * 5);
        // The new entry's index is the size before the push. This relies on entry 0 being in the
        // table already, so that the first colour gets 1.
        found = (u32)props->colours.size();
        props->colours.push_back(entry);
    }
    const u16 before = prop->colourIndex;
    // The field has 16 bits; the cap keeps 65536 from wrapping to 0, which would read as no
    // colour.
    prop->colourIndex = (u16)std::min<u32>(found, 0xFFFF);
    // Setting the same values again paints nothing. Without a model the index waits for
    // PropCreateModel, which applies it only if the prop has no callback.
    if (prop->colourIndex != before && prop->model)
        PropApplyColor(props, prop);
}

u32 PropsGetColorIndex(const CProps* props, u32 index) {
    return At(props, index)->colourIndex;
}

void PropsSetTextureCallback(CProps* props, u32 index, u32 user, MapPropTextureProc callback) {
    Prop* prop = At(props, index);
    u32 found = 0;
    // A user of 0 or a null callback leaves found at 0, which clears the prop's index but does not
    // touch a texture already painted.
    if (user && callback) {
        for (u32 i = 1; i < props->callbacks.size() && !found; ++i)
            if (props->callbacks[i].user == user)
                found = i;
        if (!found) {
            found = (u32)props->callbacks.size();
            props->callbacks.push_back({user, callback});
        }
    }
    prop->callbackIndex = (u16)std::min<u32>(found, 0xFFFF);
    // Unlike a colour, the callback runs on every call, even when the index has not changed.
    if (prop->model && prop->callbackIndex)
        PropApplyTextureCallback(props, prop);
}

bool PropsGetLayerAltitude(CProps* props, u32 index, u32 layer, const f32 point[3], f32 probe, f32* altitude) {
    ASSERTMSG(altitude, "altitude");
    const Prop* prop = At(props, index);
    // The caller counts layers from 0 and the collision data from 1, so layer 0 is asked for as 1.
    return prop->model && ModelGetCollisionHeight(prop->model, point, layer + 1, probe, altitude);
}

bool PropsIntersectCylinder(CProps* props, u32 index, const f32 origin[3], const f32 direction[3], f32* length) {
    ASSERTMSG(length, "dist");
    const Prop* prop = At(props, index);
    // The negated form also turns away a length that is NaN.
    if (!(*length >= PICK_MIN_LENGTH))
        return false;
    const PropModelData* data = prop->modelData;
    const MathCircle circle{prop->position[0], prop->position[1], prop->scale * data->radius};
    // The horizontal part of the ray, on which t1 and t2 are fractions. With direction (0.6, 0,
    // 0.8) and length 100 it is 60 long, and a first crossing at t1 of 0.5 sets *length to 30, not
    // 50.
    const MathVec2 span{direction[0] * *length, direction[1] * *length};
    f32 t1, t2;
    if (!(circle.radius > 0) || !MathSegmentCircle2(circle, {origin[0], origin[1]}, span, &t1, &t2))
        return false;
    // z grows downward: the top lies above the bottom.
    const f32 top = prop->position[2] - prop->scale * data->height;
    const f32 bottom = prop->position[2] - prop->scale * data->base;
    // The ray's height where it enters and leaves the circle.
    const f32 z1 = origin[2] + t1 * direction[2] * *length, z2 = origin[2] + t2 * direction[2] * *length;
    // A miss only when both crossings lie on the same outer side. With top -200 and bottom 0,
    // heights -250 and -220 pass above, while -250 and -150 cut through the top and hit. An origin
    // inside the circle can give a negative t1, which counts as distance 0.
    if ((z1 <= top && z2 <= top) || (z1 >= bottom && z2 >= bottom))
        return false;
    *length = std::max(t1, 0.0f) * std::sqrt(span.x * span.x + span.y * span.y);
    return true;
}

bool PropsIntersectModel(CProps* props, u32 index, const f32 origin[3], const f32 direction[3], f32* length) {
    ASSERTMSG(length, "dist");
    const Prop* prop = At(props, index);
    // The run of graphics models is good only for the view's pass that set it: PropsDraw empties
    // grModels and raises frameCounter each time, so an older run would point at other props'
    // models.
    if (!prop->model || !prop->grCount || prop->grFrame != props->frameCounter)
        return false;
    ASSERTMSG(prop->grIndex + prop->grCount <= props->grModels.Count(),
              "prop->grIndex + prop->grCount <= props->grModels.Count()");
    const GrVec3 o{origin[0], origin[1], origin[2]}, d{direction[0], direction[1], direction[2]};
    bool hit = false;
    // Every model is tested, and *length is both limit and result, so each hit shortens the ray
    // for the next and the nearest remains.
    for (u32 i = prop->grIndex; i < prop->grIndex + prop->grCount; ++i)
        hit |= GrModelIntersectRay(props->grModels[i], o, d, *length, length, 0);
    return hit;
}

bool PropsIntersectLayers(CProps* props, const f32 start[3], const f32 end[3], f32* length, u32* index,
                          u32* layer) {
    ASSERTMSG(props, "props");
    ASSERTMSG(index, "propIndex");
    ASSERTMSG(layer, "propLayer");
    *index = *layer = 0;
    const f32 d[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
    const f32 span = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Equal points give no direction, and dividing by such a span would spread NaN.
    if (!(span > 0) || !std::isfinite(span))
        return false;
    const f32 direction[3] = {d[0] / span, d[1] / span, d[2] / span};
    bool hit = false;
    // The draw list comes from the last PropsUpdate, so it can hold props that have no model yet.
    for (const Prop* prop : props->drawList) {
        f32 distance;
        u32 hitLayer;
        // The reach is the *length passed in; end serves only for the direction. The strict
        // comparison keeps the earlier prop when two are equally far.
        if (prop->model && ModelIntersectCollision(prop->model, start, direction, *length, &distance, &hitLayer) &&
            distance < *length) {
            *length = distance;
            *index = prop->index;
            *layer = hitLayer;
            hit = true;
        }
    }
    return hit;
}

bool PropsGetClassFlags(CProps* props, u32 index, u32* flags) {
    const Prop* prop = At(props, index);
    // Without a model, flags is left unwritten.
    if (!prop->model)
        return false;
    *flags = ModelGetClassFlags(prop->model);
    return true;
}
