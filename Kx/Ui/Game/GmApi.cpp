/*
 * Answers the interface's questions about preference values, skill texts, map regions, item type
 * names and watchable agents. The answers come from small tables here, from the constant records,
 * and from callbacks reached through GmProcs(), so the code keeps no state of its own. An agent
 * that belongs to a player is judged by the player rule, which keeps the two watch checks in
 * agreement. The camera functions at the end only pass their arguments on to the camera module.
 */
#include "Kx/Ui/Game/GmApi.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Const/ConstSkill.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmCam.h"
#include "Kx/Ui/Game/GmUiProcs.h"

namespace {

const u32 s_filterRarity[][2] = {{2, 2}, {0, 0}, {1, 1}};
// Interface value 3 is stored as 7, and 4 to 7 are each stored one lower, so the two columns
// cannot be swapped for one another.
const u32 s_sortMethod[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 7}, {4, 3}, {5, 4}, {6, 5}, {7, 6}};
const u32 s_viewMode[][2] = {{2, 2}, {0, 0}, {1, 1}};

// Masks of description parts: 12 is bits 2 and 3, 15 is bits 0 to 3.
constexpr u32 DESCRIPTION_PARTS_UNTITLED = 12, DESCRIPTION_PARTS_ALL = 15;

constexpr u32 MAP_BITS_GATED = 38;
constexpr u32 GATE_BITS[] = {116, 117, 118};
constexpr u32 REGION_SHOWN_GATED = 5;
constexpr u32 MAP_FLAG_UNLOCKED_ONLY = 0x100;

constexpr float SHOW_SECONDS_BASE = 1.0f, SHOW_SECONDS_PER_CHAR = 0.075f;

constexpr u32 STATUS_DEAD = 0x10;

// Bit 70 is bit 6 of word 2. A bit past the reported word count reads as clear, so a short array
// is not read beyond its end.
bool UnlockBitSet(u32 bit) {
    u32 words = 0;
    const u32* bits = GmProcs().charGetUnlockBits(&words);
    return bit / 32 < words && (bits[bit / 32] >> (bit % 32) & 1);
}

// Taking the array by reference lets the compiler supply the row count, so adding a row to a table
// needs no other change.
template <size_t N>
void Table(const u32 (&rows)[N][2], const u32 (**table)[2], u32* count) {
    *table = rows;
    *count = N;
}

}  // namespace

void GmPrefGetMapping(u32 pref, const u32 (**table)[2], u32* count) {
    *table = nullptr;
    *count = 0;
    switch (pref) {
        case PREF_VALUE_AUTO_TOURN_PARTY_SORT: GmProcs().atnPartySortMapping(table, count); break;
        case PREF_VALUE_SKILL_LIST_FILTER_RARITY: Table(s_filterRarity, table, count); break;
        case PREF_VALUE_SKILL_LIST_SORT_METHOD: Table(s_sortMethod, table, count); break;
        case PREF_VALUE_SKILL_LIST_VIEW_MODE: Table(s_viewMode, table, count); break;
        default: break;
    }
}

const char16_t* GmSkillGetDescription(u32 skill, bool concise) {
    // The record is dereferenced unchecked, so the caller must pass a skill id that has one.
    const u32 parts = ConstSkillGet(skill)->title == SKILL_TITLE_NONE ? DESCRIPTION_PARTS_UNTITLED : DESCRIPTION_PARTS_ALL;
    return GmProcs().skillBuildDescription(skill, parts, concise);
}

u32 GmMapGetRegion(u32 mapId) {
    if (mapId >= MISSION_MAPS) {
        LOG_AT(1, "Game UI: the region of map %u, past the map table, is not shown", mapId);
        return GM_REGION_HIDDEN;
    }
    // This map is decided by its three bits alone, all of which must be set; its constant record
    // is not consulted.
    if (mapId == MAP_BITS_GATED) {
        for (u32 bit : GATE_BITS)
            if (!GmProcs().charGetMapBitsA(bit))
                return GM_REGION_HIDDEN;
        return REGION_SHOWN_GATED;
    }
    const u32* map = ConstMissionGet(mapId);
    const u32 type = map[MISSION_WORD_MAP_TYPE], unlock = map[MISSION_WORD_UNLOCK];
    // A map is hidden here only if every condition holds: either its own bit or its unlock bit is
    // enough to show it. MISSION_UNLOCK_NONE is ruled out first so that it is not looked up as a
    // bit number.
    if ((type == 4 || type == 5) && (map[MISSION_WORD_FLAGS] & MAP_FLAG_UNLOCKED_ONLY) &&
        !GmProcs().charGetMapBitsB(mapId) && unlock != MISSION_UNLOCK_NONE && !UnlockBitSet(unlock))
        return GM_REGION_HIDDEN;
    return map[MISSION_WORD_REGION];
}

float GmTextGetShowSeconds(const char16_t* text) {
    ASSERTMSG(text, "text");
    // A text of 40 characters stays 1 + 40 * 0.075 = 4 seconds, an empty one 1 second.
    return SHOW_SECONDS_BASE + SHOW_SECONDS_PER_CHAR * (float)StrLen(text);
}

u32 GmItemTypeGetText(u32 itemType, u32 flags) {
    constexpr u32 FLAG_P = 0x10000, FLAG_Q = 0x100000, FLAG_FIXED = 0x4000000;
    constexpr u32 FIXED_TEXT = 39906;
    // This flag outranks the item type and the other two flags.
    if (flags & FLAG_FIXED)
        return FIXED_TEXT;
    const bool p = flags & FLAG_P, q = flags & FLAG_Q;
    // {P set, P clear and Q set, neither}.
    const auto pick = [&](u32 withP, u32 withQ, u32 neither) { return p ? withP : q ? withQ : neither; };
    switch (itemType) {
        case 0:
        case 4:
        case 7:
        case 13:
        case 16:
        // These types have a text even when neither flag is set.
        case 19: return pick(53717, 8629, 8629);
        // With 0x10000 the text is 8624, with 0x100000 it is 8636, and with both it is 8624,
        // because P is tested first.
        case 2: return pick(8624, 8636, GM_ITEM_TYPE_NO_TEXT);
        case 5: return pick(8625, 8637, GM_ITEM_TYPE_NO_TEXT);
        case 15: return pick(8626, 8638, GM_ITEM_TYPE_NO_TEXT);
        case 26: return pick(8627, 8639, GM_ITEM_TYPE_NO_TEXT);
        case 27: return pick(8628, 8640, GM_ITEM_TYPE_NO_TEXT);
        case 32: return pick(21694, 21697, GM_ITEM_TYPE_NO_TEXT);
        case 35: return pick(39535, 39539, GM_ITEM_TYPE_NO_TEXT);
        case 36: return pick(39536, 39540, GM_ITEM_TYPE_NO_TEXT);
        // For this type and the next two only Q counts; P alone gives no text.
        case 12: return q ? 39659 : GM_ITEM_TYPE_NO_TEXT;
        case 22: return q ? 39660 : GM_ITEM_TYPE_NO_TEXT;
        case 24: return q ? 39661 : GM_ITEM_TYPE_NO_TEXT;
        default: return GM_ITEM_TYPE_NO_TEXT;
    }
}

bool GmCanWatchAgent(u32 agentId) {
    if (!agentId)
        return false;
    const GmUiProcs& procs = GmProcs();
    // From here on the agent has no player, so it can only be watched by an observer, as the
    // controlled agent itself, or as a henchman or hero.
    if (const u32 player = procs.avCharGetPlayerId(agentId))
        return GmCanWatchPlayer(player);
    if (procs.missionIsObserver())
        return true;
    const u32 controlled = procs.charGetControlledAgent();
    if (!controlled)
        return false;
    if (agentId == controlled)
        return true;
    if (!(procs.avCharGetStatus(controlled) & STATUS_DEAD))
        return false;
    const u32 party = procs.partyGetId();
    u32 found = 0;
    // The index found is not used; only whether the party lists the agent matters.
    return procs.partyFindHenchman(party, agentId, &found) || procs.partyFindHero(party, agentId, &found);
}

bool GmCanWatchPlayer(u32 playerId) {
    if (!playerId)
        return false;
    const GmUiProcs& procs = GmProcs();
    if (procs.missionIsObserver())
        return true;
    const u32 own = procs.missionGetPlayerId();
    if (!own)
        return false;
    if (playerId == own)
        return true;
    // Other players can be watched only once the own character exists and has the dead status bit;
    // after that, membership in the own party decides.
    const u32 character = procs.charPlayerGetAgent(own);
    if (!character || !(procs.avCharGetStatus(character) & STATUS_DEAD))
        return false;
    u32 index = 0;
    return procs.partyFindPlayer(procs.partyGetId(), playerId, &index);
}

void GmSetCameraFov(float degrees) {
    GmCamSetFov(degrees);
}

void GmSetCameraRotationSpeed(float speed) {
    GmCamSetRotationSpeed(speed);
}

void GmGetCameraEye(const float point[2], float yaw, float eye[3], float target[3]) {
    GmCamComputeFixedView(point, yaw, eye, target);
}
