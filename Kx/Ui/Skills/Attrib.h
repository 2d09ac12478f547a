// The attribute windows: the attribute list that the deck builder shows for one agent (a row per
// attribute with its name, its level and the buttons that lower or raise it by a step), the
// attribute tooltip that explains a row's parts, and the character sheet (the attributes
// window). Raising and lowering are requests of the character client, which applies them at
// once and broadcasts the change; the windows follow the client's UI messages and change no
// value themselves. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

enum : u32 {
    ATTRIB_LIST_MSG_SET_AGENT = 70,  // wparam: agent id (0 none)
};
// The list's frame style that leaves the list without the game's panel (a window that has its
// own, like the deck builder's attributes panel).
constexpr u32 ATTRIB_LIST_STYLE_NO_PANEL = 0x1000;
// The list's child, the scroll view whose page lists the rows (code: attribute id).
constexpr u32 ATTRIB_LIST_CHILD_VIEW = 0;
// A row's children.
enum : u32 {
    ATTRIB_ROW_CHILD_DEC = 0,
    ATTRIB_ROW_CHILD_INC = 1,
    ATTRIB_ROW_CHILD_LEVEL = 2,
    ATTRIB_ROW_CHILD_NAME = 3,
};
// A button's child: the engine button it paints.
constexpr u32 ATTRIB_BTN_CHILD_BUTTON = 0;
// The level's child: its text.
constexpr u32 ATTRIB_LEVEL_CHILD_TEXT = 0;
// The row's form and the buttons' art: 32 x 32 images in a 128 x 64 sheet, image = state + 4 x
// kind (kind 0 lower, 1 raise; state 0 normal, 1 lit, 2 pushed, 3 disabled).
inline constexpr char16_t ATTRIB_ROW_FORM[] = u"Attributes-ListItem";
constexpr u32 ATTRIB_BTN_ART = 109042;
// The level's colours: below the base level (a penalty), above it (a bonus), equal.
constexpr u32 ATTRIB_LEVEL_COLOR_LOWER = 0xffe65046, ATTRIB_LEVEL_COLOR_HIGHER = 0xff4bb3f6,
              ATTRIB_LEVEL_COLOR_EQUAL = 0xfff0f0f0;
// The attribute tooltip's frame styles: which part of a row it explains (none: the name).
enum : u32 {
    GM_TIP_CHAR_ATTRIB_STYLE_LEVEL = 0x1000,
    GM_TIP_CHAR_ATTRIB_STYLE_DEC = 0x2000,
    GM_TIP_CHAR_ATTRIB_STYLE_INC = 0x4000,
};
constexpr u32 GM_TIP_CHAR_ATTRIB_CHILD_TEXT = 0;
constexpr float GM_TIP_CHAR_ATTRIB_MAX_WIDTH = 400;

// Create parameter of a row, a button, a level and the tooltip.
struct AttribCreate {
    u32 agent;
    u32 attribute;
};

// The list of an agent's attributes; create parameter: none (the agent comes with
// ATTRIB_LIST_MSG_SET_AGENT).
i32 AttribListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// A row of the list, its lower and raise buttons, its level.
i32 AttribListItemProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 AttribBtnDecProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 AttribBtnIncProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The class that gives an attribute button its art and text (the button's user data: its kind).
i32 AttribBtnPaintProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 AttribLevelProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The attribute tooltip, over the game's tip box; create parameter: const AttribCreate*.
i32 GmTipCharAttribProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
