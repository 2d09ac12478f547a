// The props' frame: culling against the camera, the models made on first sight, the passes
// that animate and queue them, the fade of a prop that hides the camera's target, and the
// debug views.
#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Map/MapPrefs.h"
#include "Engine/Map/MapVis.h"
#include "Engine/Map/Props/PropsInt.h"
#include "Engine/Model/MdlAnim.h"
#include "Engine/Model/MdlOverlay.h"
#include "Engine/Model/MdlSeq.h"
#include "Engine/Services/PostProc/PostProc.h"

namespace {

// Each prop of a pass advances at its own rate, so that equal props side by side do not sway
// in step.
constexpr f32 RATES[7] = {1.00f, 1.04f, 1.01f, 1.05f, 1.02f, 1.06f, 1.03f};
constexpr u32 RATE_COUNT = 7;
constexpr u32 VIS_MODES = 7;
constexpr u32 SORT_GROUP = 3;
constexpr u32 CREATE_FLAG_0X40 = 0x40;
constexpr u32 BLIT_TEXTURE = 3;
constexpr u32 BLIT_CUBE = 4;
constexpr u32 BLIT_ENV = 5;
constexpr u32 MATERIAL_COMPLEXITY = 2;

// The debug effect of a prop in a mode: its outline, its sight solid, both, the model's two
// debug kinds, the material complexity (mode 5, set apart) or nothing.
u32 VisEffect(u32 mode, u32 flags) {
    switch (mode) {
    case 0:
        return flags & PROP_FLAG_NO_OUTLINE ? 0 : 2;
    case 1:
        return flags & PROP_FLAG_NO_SIGHT ? 0 : 1;
    case 2:
        return flags & (PROP_FLAG_NO_OUTLINE | PROP_FLAG_NO_SIGHT) ? 0 : 3;
    case 3:
        return 9;
    case 4:
        return 10;
    default:
        return 0;
    }
}

void PropApplyVisMode(const CProps* props, Prop* prop) {
    ModelSetEffectModel(prop->model, VisEffect(props->visMode, prop->flags));
    if (props->visMode == 5)
        ModelSetMaterialMode(prop->model, MATERIAL_COMPLEXITY);
}

void PropCreateModel(CProps* props, Prop* prop) {
    ASSERTMSG(prop->modelData, "prop->modelData");
    HGrTexture textures[MODEL_NUM_TEX_BLITIDS] = {};
    if (prop->hasTexture && !prop->texture.empty())
        textures[BLIT_TEXTURE] = GrTextureCreateFromFile(prop->texture.c_str(), 0);
    // The cube texture nearest to the prop is the map's; the model takes a handle of its own.
    if (prop->flags & PROP_FLAG_CUBE_MAP)
        if (HGrTextureCube cube = MapFindCubeMap(prop->position))
            textures[BLIT_CUBE] = (HGrTexture)HandleDuplicate(cube);
    if ((prop->flags & PROP_FLAG_ENV_MAPPED) && props->envTarget)
        textures[BLIT_ENV] = (HGrTexture)HandleDuplicate(props->envTarget);
    prop->model = ModelCreate(prop->modelData->name.c_str(), prop->position,
                              prop->flags & PROP_FLAG_MODEL_0X40 ? CREATE_FLAG_0X40 : 0, textures);
    ModelSeqPlay(prop->model, prop->sequence, prop->sequenceFlags);
    if (prop->callbackIndex)
        PropApplyTextureCallback(props, prop);
    else if (prop->colourIndex)
        PropApplyColor(props, prop);
    if (prop->flags & (PROP_FLAG_ALWAYS | PROP_FLAG_HAS_ID))
        ModelSetImpostorDistance(prop->model, INFINITY);
    PropApplyVisMode(props, prop);
    for (HGrTexture texture : textures)
        HandleCloseSafe(texture);

    PropModelData* data = prop->modelData;
    if (!(data->flags & PROP_MODEL_CYLINDER_READ)) {
        ModelGetBoundingCylinder(prop->model, 0, &data->radius, &data->height, &data->base);
        data->flags |= PROP_MODEL_CYLINDER_READ;
        if (ModelGetClassFlags(prop->model) & 0x40)
            data->flags |= PROP_MODEL_NO_FADE;
    }
    ModelSetPosition(prop->model, prop->position, prop->forward, prop->up);
    if (prop->scale != 1.0f)
        ModelSetScale(prop->model, prop->scale);
    // The circle now takes the model's own radius.
    if (!(prop->flags & PROP_FLAG_ALWAYS) && data->radius > 0)
        PropsPlace(props, prop, data->radius * prop->scale);
    ModelSetSortGroup(prop->model, SORT_GROUP);
}

// Whether one of the prop's models of this pass lies on the way from the eye to the target.
bool HidesTarget(const CProps* props, const Prop* prop) {
    const PropModelData* data = prop->modelData;
    if (props->fadeDisabled || (data->flags & PROP_MODEL_NO_FADE) || !(data->height > PROPS_FADE_HEIGHT))
        return false;
    // An eye on its target, or one too far off to measure, has no way to hide.
    if (!(props->length > 0) || !std::isfinite(props->length))
        return false;
    f32 t1, t2;
    const MathCircle circle{prop->position[0], prop->position[1], data->radius};
    if (!MathSegmentCircle2(circle, {props->eye[0], props->eye[1]}, {props->delta[0], props->delta[1]}, &t1, &t2))
        return false;
    const GrVec3 origin{props->eye[0], props->eye[1], props->eye[2]};
    const GrVec3 direction{props->unit[0], props->unit[1], props->unit[2]};
    bool hit = false;
    for (u32 i = prop->grIndex; i < prop->grIndex + prop->grCount; ++i) {
        f32 distance = props->length;
        hit |= GrModelIntersectRay(props->grModels[i], origin, direction, props->length, &distance, 0);
    }
    return hit;
}

// A blocking prop stays opaque for the fade delay, then fades to 20% at 2 a second; once
// clear it waits until the delay has climbed back to half a second, then returns at 4 a second.
void UpdateOpacity(const CProps* props, f32 elapsed, Prop* prop) {
    const f32 before = prop->opacity;
    if (HidesTarget(props, prop)) {
        if (prop->fadeDelay == 0)
            prop->opacity = std::max(prop->opacity - 2 * elapsed, PROPS_MIN_OPACITY);
        else
            prop->fadeDelay = std::max(prop->fadeDelay - elapsed, 0.0f);
    } else if (prop->fadeDelay < PROPS_RETURN_DELAY) {
        prop->fadeDelay = std::min(prop->fadeDelay + elapsed, PROPS_RETURN_DELAY);
    } else {
        prop->opacity += 4 * elapsed;
        if (prop->opacity >= 1) {
            prop->opacity = 1;
            prop->fadeDelay = PROPS_FADE_DELAY;
        }
    }
    if (prop->opacity != before)
        ModelSetOpacity(prop->model, MathRoundU(prop->opacity * 255));
}

void GiveEnvTarget(CProps* props) {
    HGrTexture target = PostProcGetTarget(PROPS_ENV_TARGET);
    if (target == props->envTarget)
        return;
    props->envTarget = target;
    for (const auto& prop : props->props)
        if ((prop->flags & PROP_FLAG_ENV_MAPPED) && prop->model)
            ModelSetBlitTexture(prop->model, BLIT_ENV, target);
}

}  // namespace

void PropsUpdate(CProps* props, const f32 eye[3], const f32 target[3], f32 drawDistance) {
    ASSERTMSG(props, "props");
    f32 squared = 0;
    for (u32 k = 0; k < 3; ++k) {
        props->eye[k] = eye[k];
        props->delta[k] = target[k] - eye[k];
        squared += props->delta[k] * props->delta[k];
    }
    props->length = std::sqrt(squared);
    const bool direction = props->length > 0 && std::isfinite(props->length);
    for (u32 k = 0; k < 3; ++k)
        props->unit[k] = direction ? props->delta[k] / props->length : 0;

    props->drawList.clear();
    props->reflectList.clear();
    const u32 stamp = ++props->queryStamp;
    CPartition& partition = props->partition;
    if (partition.m_created) {
        // std::min keeps the object's own distance when the one given is not a number.
        const f32 distance = std::min(props->maxDistance, drawDistance);
        partition.SetReach(distance);
        const u32 level = partition.VisLevel();
        partition.CollectVisible(eye, MapGetVisMask(MAP_VIS_NORMAL, level), MapGetVisMask(MAP_VIS_REFLECTION, level));
        for (CPartition::Cell* cell : partition.m_result) {
            for (IPartition::Tag* tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag)) {
                Prop* prop = (Prop*)tag->object;
                if ((cell->marks & 1) && prop->drawStamp != stamp) {
                    prop->drawStamp = stamp;
                    props->drawList.push_back(prop);
                }
                if ((cell->marks & 2) && prop->reflectStamp != stamp) {
                    prop->reflectStamp = stamp;
                    props->reflectList.push_back(prop);
                }
            }
        }
    }
    props->drawList.insert(props->drawList.end(), props->always.begin(), props->always.end());
    props->reflectList.insert(props->reflectList.end(), props->always.begin(), props->always.end());
}

void PropsDraw(CProps* props, u32 pass, f32 elapsed, u32 frameId, TArray<HGrModel>* models,
               TArray<HGrModel>* envModels) {
    ASSERTMSG(props, "props");
    ASSERTMSG(models, "models");
    GiveEnvTarget(props);
    if (pass) {
        for (Prop* prop : props->reflectList) {
            if (!prop->model)
                PropCreateModel(props, prop);
            ModelUpdate(prop->model, frameId != prop->lastFrameId ? elapsed : 0, models, MODEL_PASS_KEEP_DETAIL);
            prop->lastFrameId = frameId;
        }
        return;
    }
    ++props->frameCounter;
    props->grModels.Truncate(0);
    u32 k = frameId % RATE_COUNT;
    for (Prop* prop : props->drawList) {
        if (!prop->model)
            PropCreateModel(props, prop);
        prop->grIndex = props->grModels.Count();
        ModelUpdate(prop->model, frameId != prop->lastFrameId ? elapsed * RATES[k] : 0, &props->grModels, 0);
        prop->grCount = props->grModels.Count() - prop->grIndex;
        prop->lastFrameId = frameId;
        prop->grFrame = props->frameCounter;
        UpdateOpacity(props, elapsed, prop);
        k = (k + 1) % RATE_COUNT;
        const HGrModel* run = props->grModels.Ptr() + prop->grIndex;
        models->Add(run, prop->grCount);
        if (envModels && (prop->flags & PROP_FLAG_ENV_MAPPED))
            envModels->Add(run, prop->grCount);
    }
}

void PropsCycleVisMode(CProps* props) {
    ASSERTMSG(props, "props");
    ASSERTMSG(props->visMode < VIS_MODES, "No valid case for switch variable 'props->visMode'");
    const bool leavingComplexity = props->visMode == 5;
    props->visMode = (props->visMode + 1) % VIS_MODES;
    for (const auto& prop : props->props) {
        if (!prop->model)
            continue;
        if (leavingComplexity)
            ModelSetMaterialMode(prop->model, 0);
        PropApplyVisMode(props, prop.get());
    }
}
