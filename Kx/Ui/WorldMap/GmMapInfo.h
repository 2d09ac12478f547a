// The world map's travel panel: opened beside a travel destination clicked on the full-screen
// map, it names the map, shows its thumbnail and description, offers the district (not for a
// guild hall) and, for a map reached through a port, lists the ports of other worlds to sail
// from (the first picked); Travel notifies the parent (GM_MAP_INFO_NOTIFY_TRAVEL), which asks
// for the destination (GM_MAP_INFO_MSG_DESTINATION) and travels; Cancel closes the panel. A faint wedge joins the
// panel to the clicked point. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

constexpr u32 GM_MAP_INFO_NOTIFY_TRAVEL = 6;
constexpr u32 GM_MAP_INFO_MSG_DESTINATION = 70;  // lparam: GmMapInfoDestination* out
enum : u32 {
    GM_MAP_INFO_CHILD_BORDER = 0,
    GM_MAP_INFO_CHILD_CANCEL = 1,
    GM_MAP_INFO_CHILD_TRAVEL = 2,
    GM_MAP_INFO_CHILD_DISTRICT = 3,
    GM_MAP_INFO_CHILD_PORTS = 5,  // the ports to sail from (a frame list in a scroll view)
    GM_MAP_INFO_CHILD_THUMB = 6,
    GM_MAP_INFO_CHILD_TABARD = 7,  // the holding alliance's tabard (hidden when none holds the map)
    GM_MAP_INFO_CHILD_DESC = 8,
    GM_MAP_INFO_CHILD_PORTS_TEXT = 9,
    GM_MAP_INFO_CHILD_TITLE = 10,
};

// The create record: the clicked map and its point in the parent frame.
struct GmMapInfoCreate {
    u32 map;
    f32 x, y;
};
// The destination: GM_MAP_NONE as its map when there is none (a port map without a port).
struct GmMapInfoDestination {
    u32 language;
    u32 district;
    u32 map;
    i32 territory;
};

i32 GmMapInfoProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The panel's tabard: a tabard frame (UiTabardProc) in panel art (32 x 32, sliced in thirds), its
// client inside the art's rim.
constexpr u32 GM_MAP_INFO_TABARD_ART = 175175;
i32 GmMapInfoTabardProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
