// The start menu's items and their rules.
#include "Kx/Ui/Game/GmStartMenuBase.h"

#include <cmath>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Event/Evt.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/ConstMission.h"
#include "Kx/Pref/Pref.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Game/GmView.h"
#include "Kx/Ui/Game/GmWorld.h"

namespace {

// Item flags: shown only ...
constexpr u32 SHOWN_PLAYER_FLAG2 = 0x1, SHOWN_FLAG2_OR_GM = 0x2, SHOWN_GAME = 0x10, SHOWN_OUTPOST = 0x200,
              SHOWN_OBSERVING = 0x100, SHOWN_PLAYING = 0x80;
// ... enabled only ...
constexpr u32 ENABLED_GAME_40000 = 0x800, ENABLED_OUTPOST = 0x400, ENABLED_PLAYING = 0x40, ENABLED_NOT_REGION4 = 0x4,
              ENABLED_NOT_80000 = 0x1000, ENABLED_SCORE = 0x2000, ENABLED_NOT_KIND5_GAME = 0x8;
constexpr u32 MAP_OUTPOST = 0, MAP_GAME = 1;
constexpr u32 MAP_TYPE_40000 = 0x40000, MAP_TYPE_80000 = 0x80000, REGION_4 = 4, KIND_5 = 5;
constexpr u32 DECK_BUILDER_KIND5_LABEL = 78943;
// The placed icon's window record: visible, not placed, and the anchoring bits.
constexpr u32 RECORD_VISIBLE = 0x1, RECORD_UNPLACED = 0x2, RECORD_KNOWN_BITS = 0x3F;
constexpr u32 PLACE_LEFT = 2, PLACE_RIGHT = 8, PLACE_BOTTOM = 4, PLACE_TOP = 0x10;

struct StartMenuItemDef {
    u32 label, keyAction, windowPref, flags;
};

constexpr StartMenuItemDef ITEMS[START_MENU_ITEMS] = {
    {843, 184, 35, 0x48},     {844, 138, 36, 0x48},  {35893, 143, 37, 0x40}, {846, 135, 38, 0},
    {847, 185, 39, 0},        {848, 186, 40, 0},     {69098, 228, 41, 0},    {849, 139, 42, 0x48},
    {850, 140, 43, 0},        {851, 182, 44, 0x4},   {852, 194, 45, 0x480},  {853, 194, 45, 0x100},
    {854, 141, 46, 0},        {855, 191, 47, 0x10},  {47732, 191, 47, 0x1200}, {856, 142, 49, 0x40},
    {1151, 189, 50, 0x2000},
};

const StartMenuItemDef& Item(u32 item) {
    ASSERTMSG(item < START_MENU_ITEMS, "item < START_MENU_ITEMS");
    return ITEMS[item];
}

bool MapIsKind5() {
    const u32 map = GmWorldGet().MapId();
    return map < MISSION_MAPS && ConstMissionGet(map)[0] == KIND_5;
}

// Anchors one axis: the near edge unless the far one is strictly nearer, the centre when it is
// strictly nearer than the edge taken.
u32 AnchorAxis(f32 at, f32 size, f32 parentSize, u32 nearFlag, u32 farFlag) {
    const f32 nearDist = std::fabs(at), farDist = std::fabs(at + size - parentSize);
    const f32 centreDist = std::fabs(at + size / 2 - parentSize / 2);
    const bool far = farDist < nearDist;
    const f32 edge = far ? farDist : nearDist;
    if (centreDist < edge)
        return 0;
    return far ? farFlag : nearFlag;
}

void StoreRecord(u32 item, FrameId icon) {
    PrefWindow record{RECORD_VISIBLE | RECORD_UNPLACED, 0, 0, 0, 0};
    if (icon) {
        FramePlacement placement;
        FrameGetPosition(icon, &placement);
        const PrefPlacement p{placement.anchorFlags, placement.x1, placement.y1, placement.x2, placement.y2};
        PrefMakeWindow(Item(item).windowPref, &p, &record);
        record.flags = (record.flags & ~RECORD_UNPLACED) | RECORD_VISIBLE;
    }
    PrefSetWindow(Item(item).windowPref, &record);
}

FrameId MakeIcon(u32 item, FrameId parent, u32 childId) {
    if (const FrameId old = FrameGetChild(parent, childId))
        FrameDestroy(old);
    const FrameProc proc = GmProcs().hudStartMenuIconProc;
    return proc ? FrameCreate(parent, 0, childId, proc, item, nullptr) : 0;
}

}  // namespace

u32 StartMenuGetWindowPref(u32 item) {
    return Item(item).windowPref;
}

const char16_t* StartMenuGetLabel(u32 item) {
    if (item == START_MENU_ITEM_DECK_BUILDER && MapIsKind5())
        return TextEncodeId(DECK_BUILDER_KIND5_LABEL);
    return TextEncodeId(Item(item).label);
}

bool StartMenuIsShown(u32 item) {
    const u32 flags = Item(item).flags;
    GmWorld& w = GmWorldGet();
    if ((flags & SHOWN_PLAYER_FLAG2) && !w.PlayerFlag2())
        return false;
    if ((flags & SHOWN_FLAG2_OR_GM) && !w.PlayerFlag2() && !w.GameMaster())
        return false;
    if ((flags & SHOWN_GAME) && w.MapKind() != MAP_GAME)
        return false;
    if ((flags & SHOWN_OUTPOST) && w.MapKind() != MAP_OUTPOST)
        return false;
    if ((flags & SHOWN_OBSERVING) && !w.Observing())
        return false;
    return !((flags & SHOWN_PLAYING) && w.Observing());
}

bool StartMenuIsEnabled(u32 item) {
    const u32 flags = Item(item).flags;
    GmWorld& w = GmWorldGet();
    const bool game = w.MapKind() == MAP_GAME;
    const bool game40000 = game && (w.MapType() & MAP_TYPE_40000);
    if ((flags & ENABLED_GAME_40000) && !game40000)
        return false;
    if ((flags & ENABLED_OUTPOST) && w.MapKind() != MAP_OUTPOST)
        return false;
    if ((flags & ENABLED_PLAYING) && w.Observing())
        return false;
    if ((flags & ENABLED_NOT_REGION4) && w.MapRegion() == REGION_4)
        return false;
    if ((flags & ENABLED_NOT_80000) && (w.MapType() & MAP_TYPE_80000))
        return false;
    if ((flags & ENABLED_SCORE) && !game40000 && !w.HasScoreEntry())
        return false;
    return !((flags & ENABLED_NOT_KIND5_GAME) && game && MapIsKind5());
}

bool StartMenuIsAvailable(u32 item) {
    if (!StartMenuIsShown(item) || !StartMenuIsEnabled(item))
        return false;
    return item != START_MENU_ITEM_PARTY_SEARCH || GmProcs().partyGetId() != 0;
}

void StartMenuGetKey(u32 item, u32* keyAction, u32* osKey) {
    const u32 action = Item(item).keyAction;
    if (keyAction)
        *keyAction = action;
    if (osKey) {
        u32 index = 0;
        if (!FrameEnumOsKeys(action, &index, osKey))
            *osKey = KEYS;
    }
}

u32 StartMenuFindByKey(u32 keyAction, u32* occurrence) {
    u32 seen = 0;
    for (u32 item = 0; item < START_MENU_ITEMS; ++item) {
        if (ITEMS[item].keyAction != keyAction)
            continue;
        if (seen++ == *occurrence) {
            ++*occurrence;
            return item;
        }
    }
    return START_MENU_ITEM_NONE;
}

bool StartMenuKeyPasses(u32 keyAction) {
    u32 occurrence = 0;
    u32 item = StartMenuFindByKey(keyAction, &occurrence);
    if (item == START_MENU_ITEM_NONE)
        return true;
    for (; item != START_MENU_ITEM_NONE; item = StartMenuFindByKey(keyAction, &occurrence))
        if (StartMenuIsAvailable(item))
            return true;
    return false;
}

bool StartMenuIsIconPlaced(u32 item) {
    PrefWindow record;
    PrefGetWindow(Item(item).windowPref, &record);
    return !(record.flags & RECORD_UNPLACED);
}

FrameId StartMenuCreateIcon(u32 item, FrameId parent, u32 childId) {
    const FrameId icon = MakeIcon(item, parent, childId);
    if (!icon)
        return 0;
    PrefWindow record;
    PrefGetWindow(Item(item).windowPref, &record);
    // The stored record comes from the account's preferences: bits the menu never writes leave
    // the icon where the frame system puts it.
    if (record.flags & ~RECORD_KNOWN_BITS) {
        LogMsg(2, "Start menu: item %u's stored placement has unknown bits 0x%x; the icon takes its default place", item,
               record.flags);
        return icon;
    }
    PrefPlacement p;
    PrefWindowToPlacement(&record, &p);
    FrameSetPosition(icon, {p.flags, p.p1, p.p2, p.p3, p.p4});
    return icon;
}

FrameId StartMenuPlaceIcon(u32 item, FrameId parent, u32 childId, const FrameVec2& point) {
    const FrameId icon = MakeIcon(item, parent, childId);
    if (!icon)
        return 0;
    const FrameVec2 size = FrameMeasure(icon, {1e9f, 1e9f});
    const FrameRect r = FrameGetRect(parent);
    const f32 width = r.x1 - r.x0, height = r.y1 - r.y0;
    const u32 anchor = AnchorAxis(point.x, size.x, width, PLACE_LEFT, PLACE_RIGHT) |
                       AnchorAxis(point.y, size.y, height, PLACE_BOTTOM, PLACE_TOP);
    FrameSetRectAnchored(icon, point, size, anchor);
    StoreRecord(item, icon);
    return icon;
}

void StartMenuRemoveIcon(u32 item, FrameId parent, u32 childId) {
    if (const FrameId icon = FrameGetChild(parent, childId))
        FrameDestroy(icon);
    StoreRecord(item, 0);
}
