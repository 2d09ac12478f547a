// The agent doll (GmUiProcs::dollProc): a character doll (GmDoll.h, its child 1) showing an
// agent of the world with its look, equipment and cape, with a background, a view, a camera, and
// the selection and hover frames; it takes items dropped on it for the agent to equip and gold
// for the controlled character. The windows that show agents speak to it through these messages
// (the character doll's own, 70 to 83, are refused) and hear its clicks and hovers through its
// notifications. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    GM_AGENT_DOLL_MSG_SET_AGENT = 84,       // wparam: agent id (0 none)
    GM_AGENT_DOLL_MSG_SET_BACKGROUND = 85,  // wparam: const GmAgentDollBackground*
    GM_AGENT_DOLL_MSG_SET_SELECTED = 86,    // wparam: 0 or 1
    GM_AGENT_DOLL_MSG_SET_HOVERED = 87,     // wparam: 0 or 1
    GM_AGENT_DOLL_MSG_SET_VIEW = 88,        // wparam: const GmAgentDollView*
    GM_AGENT_DOLL_MSG_SET_CAPE = 89,        // wparam: const CompositeTabard* or null (the agent's own)
    GM_AGENT_DOLL_MSG_CAMERA = 90,          // wparam: const GmAgentDollCamera*
};
enum : u32 {
    GM_AGENT_DOLL_NOTIFY_CLICK = 8,  // data: const FrameMouseMsg* of the press
    GM_AGENT_DOLL_NOTIFY_HOVER = 9,  // data: 1 hovered, 0 no longer
};
// Frame styles: a background of its own, the bordered panel, the agent's name as tooltip.
enum : u32 {
    GM_AGENT_DOLL_STYLE_BACKGROUND = 0x1000,
    GM_AGENT_DOLL_STYLE_PANEL = 0x2000,
    GM_AGENT_DOLL_STYLE_NAME_TIP = 0x4000,
};

struct GmAgentDollBackground {
    u32 argb;
    u32 immediate;  // 1: at once, 0: fades to it
};
// The doll's view: rotation by dragging, the doll's cursor, the camera mode (14: none).
struct GmAgentDollView {
    u32 x, y, zoom;
};
struct GmAgentDollCamera {
    u32 mode;
    u32 immediate;
};

i32 GmAgentDollProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
