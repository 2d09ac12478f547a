// What a character's body starts around it as it acts: the projectile of a released projectile
// action, the trail behind a swung weapon, footsteps (their sound, the armour's rustle and the
// print on the ground) and the swing, effect and pain sounds.
#include <cmath>
#include <cstring>

#include "Base/Rtl/File.h"
#include "Base/Rtl/Log.h"
#include "Kx/AgentView/AvChar.h"
#include "Kx/AgentView/AvCharAnim.h"
#include "Kx/AgentView/AvFootprint.h"
#include "Kx/AgentView/AvModules.h"
#include "Kx/AgentView/AvProj.h"
#include "Kx/AgentView/AvSound.h"
#include "Kx/AgentView/AvStreak.h"
#include "Kx/AgentView/AvUtil.h"
#include "Kx/Composite/Composite.h"
#include "Kx/Const/ConstEffect.h"
#include "Kx/Item/ItemCli.h"

namespace IAgentView {

namespace {

// The launch point of a projectile, and the one of a skeleton without it.
constexpr u32 POINT_LAUNCH = 0xAFF10225;
constexpr u32 POINT_LAUNCH_FALLBACK = 0x5F19EA9B;
// The ground's altitude is read with this tolerance; a launch point below the ground rises to
// 1 unit above it, and a projectile aims 24 units above the target's ground (z grows down).
constexpr f32 GROUND_TOLERANCE = 5.0f;
constexpr f32 LAUNCH_LIFT = 1.0f;
constexpr f32 TARGET_HEIGHT = 24.0f;
// A thrown item of this type with this effect flies as the item's own model.
constexpr u32 ITEM_TYPE_THROWN = 36;
constexpr u32 EFFECT_THROWN_ITEM = 143;
// Weapons of this kind whistle when their projectile flies longer than the time.
constexpr u32 WEAPON_KIND_WHISTLING = 4;
constexpr f32 WHISTLE_MIN_FLIGHT = 0.25f;

// Footsteps: the terrain in deep and shallow water (none on the map that has no water sounds),
// the terrains of plane 0 and the others for ground without a type.
constexpr u32 TERRAIN_DEEP_WATER = 36, TERRAIN_WATER = 32;
constexpr u32 MAP_NO_WATER_STEPS = 677;
constexpr u32 TERRAIN_PLANE0 = 4, TERRAIN_RAISED = 12;
// The foot's action point, by foot.
constexpr u32 POINT_FOOT[2] = {0x932A411, 0x5F19F6F2};

// The model sound events of the body.
constexpr u32 EVENT_SWING = 5;

bool Finite3(const f32 p[3]) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

}  // namespace

HModel CCharView::HandModel() const {
    if (const CompositeRef composite = Composite(); composite.Handle())
        if (HModel model = CompositeGetSlotModel(composite, 0))
            return model;
    return m_model ? (HModel)HandleDuplicate(m_model) : nullptr;
}

bool CCharView::Important() const {
    return (m_viewFlags & VIEW_FOCUS) != 0;
}

void CCharView::LaunchProjectile(const ActionChar* action) {
    const u32 key = action->p[0].u;
    const f32 flightTime = action->p[1].f;
    const u32 effectId = action->p[2].u;
    if (!(std::isfinite(flightTime) && flightTime >= 0)) {
        // The hit that waits for the projectile still comes.
        LogMsg(2, "AgentView: agent %u: projectile of flight time %g refused", m_agentId, (double)flightTime);
        Schedule(AV_CHAR_TRIGGER_PROJECTILE_HIT, 0, key);
        return;
    }
    f32 source[3];
    const CharAnimSet* set = AnimSet();
    GetAttachPoint(set && CharAnimHasKey(set, POINT_LAUNCH) ? POINT_LAUNCH : POINT_LAUNCH_FALLBACK, source);
    const AgentPoint from{source[0], source[1], m_plane, nullptr};
    const f32 ground = AvProcs().mapGetAltitude(&from, GROUND_TOLERANCE);
    if (source[2] > ground)
        source[2] = ground - LAUNCH_LIFT;

    for (LinkObject *l = m_linkList.Head(), *next; l; l = next) {
        next = m_linkList.Next(l);
        if (l->kind == AV_CHAR_LINK_IMPACT)
            FreeLink(l);
    }

    u32 fileId = 0;
    if (m_itemType0 == ITEM_TYPE_THROWN && effectId == EFFECT_THROWN_ITEM && ItemCliValidate(m_itemId0)) {
        if (const ItemData* item = ItemCliGetData(m_itemId0))
            fileId = item->fileId;
    } else if (effectId < CONST_EFFECTS) {
        const ConstEffect* effect = ConstEffectGet(effectId);
        fileId = effect->alternative && AvProcs().missionIsAccountType56() ? effect->alternative : effect->file;
    } else {
        LogMsg(2, "AgentView: agent %u: projectile of effect %u refused", m_agentId, effectId);
    }

    const AgentPoint to{action->p[3].f, action->p[4].f, action->p[5].u, nullptr};
    const f32 target[3] = {to.x, to.y, AvProcs().mapGetAltitude(&to, GROUND_TOLERANCE) - TARGET_HEIGHT};
    if (fileId && fileId <= FILE_ID_MAX_ENCODABLE && Finite3(source) && Finite3(target)) {
        char16_t path[FILE_ID_MAX_PATH];
        FilePathFromId(fileId, path);
        if (AvProj* proj = AvProjCreate(path, source, target, flightTime, 0); proj && m_streakClass)
            AvProjSetStreak(proj, m_streakClass);
        if (m_weaponKind == WEAPON_KIND_WHISTLING && flightTime > WHISTLE_MIN_FLIGHT)
            AvSoundProjectileFlight(flightTime, source, target, Important());
    }
    // Code-12 actions of the key wait on it for the hit.
    Schedule(AV_CHAR_TRIGGER_PROJECTILE_HIT, flightTime, key);
}

void CCharView::PlayFootstep(u32 foot) {
    if (foot > 1)
        return;
    const AgentPoint point{m_position[0], m_position[1], m_plane, nullptr};
    u32 terrain;
    if ((m_viewFlags & VIEW_IN_WATER) && AvProcs().missionGetMapId() != MAP_NO_WATER_STEPS)
        terrain = (m_viewFlags & VIEW_DEEP_WATER) ? TERRAIN_DEEP_WATER : TERRAIN_WATER;
    else
        terrain = AvProcs().mapGetSurfaceType(&point);
    if (terrain == 0)
        terrain = m_plane == 0 ? TERRAIN_PLANE0 : TERRAIN_RAISED;

    u32 primary = 0, secondary = 0;
    Professions(&primary, &secondary);
    const bool important = Important();
    AvSoundFootstep(m_model, foot, primary, terrain / 4, m_position, important);
    AvSoundArmorRustle(0, ArmourFlags(3) | ArmourFlags(2), m_position, important);

    // At the foot when drawn and the model has it, else at the position.
    f32 at[3];
    if (!((m_flags & AV_FLAG_DRAWN) && m_model && AvActionPointGet(m_model, POINT_FOOT[foot], at)))
        std::memcpy(at, m_position, sizeof(at));
    const i32 style = (m_viewFlags & VIEW_APPEARANCE_FLAG) ? (i32)foot : 2 + (i32)foot;
    AvFootprintAdd(point, at, m_direction, m_scale, style);
}

void CCharView::PlayWeaponTrail(u32 trailClass, f32 seconds) {
    if (!(m_flags & AV_FLAG_DRAWN) || !(seconds > 0))
        return;
    if (HModel model = HandModel()) {
        AvStreakCreate(trailClass, model, seconds, AV_STREAK_NO_HANDLE);
        HandleClose(model);
    }
}

void CCharView::PlaySwingSound() {
    if (HModel model = HandModel()) {
        AvSoundPlayModelEvent(model, EVENT_SWING, m_position, Important());
        HandleClose(model);
    }
}

}  // namespace IAgentView

using IAgentView::CCharView;

void AvCharBodyLaunchProjectile(IAgentView::CAgentView* view, const IAgentView::ActionChar* action) {
    static_cast<CCharView*>(view)->LaunchProjectile(action);
}

void AvCharBodyWeaponTrail(IAgentView::CAgentView* view, u32 trailClass, f32 seconds) {
    static_cast<CCharView*>(view)->PlayWeaponTrail(trailClass, seconds);
}

void AvCharBodyFootstep(IAgentView::CAgentView* view, u32 foot) {
    static_cast<CCharView*>(view)->PlayFootstep(foot);
}

void AvCharBodySwingSound(IAgentView::CAgentView* view) {
    static_cast<CCharView*>(view)->PlaySwingSound();
}

void AvCharBodyEffectSound(IAgentView::CAgentView* view, u32 sound) {
    AvSoundPlayEffect(sound, view->m_position, static_cast<CCharView*>(view)->Important());
}

void AvCharBodyPainSound(IAgentView::CAgentView* view, u32 event) {
    auto* v = static_cast<CCharView*>(view);
    AvSoundPlayModelEvent(v->m_model, event, v->m_position, v->Important());
}
