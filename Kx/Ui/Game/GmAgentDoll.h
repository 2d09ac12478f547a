// The agent doll's interface (GmUiProcs::dollProc): a character doll showing an agent of the
// world, with a background, a portrait view, a camera, and the selection and hover frames. The
// windows that show rows of agents (the hero dolls of the posse roster) speak to it through these
// messages and hear its clicks and hovers through its notifications.
#pragma once

#include "Base/Rtl/Types.h"

enum : u32 {
    GM_AGENT_DOLL_MSG_SET_AGENT = 84,       // wparam: agent id (0 none)
    GM_AGENT_DOLL_MSG_SET_BACKGROUND = 85,  // wparam: const GmAgentDollBackground*
    GM_AGENT_DOLL_MSG_SET_SELECTED = 86,    // wparam: 0 or 1
    GM_AGENT_DOLL_MSG_SET_HOVERED = 87,     // wparam: 0 or 1
    GM_AGENT_DOLL_MSG_SET_VIEW = 88,        // wparam: const GmAgentDollView*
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
struct GmAgentDollView {
    u32 x, y, zoom;
};
struct GmAgentDollCamera {
    u32 mode;
    u32 immediate;
};
