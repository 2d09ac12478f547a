// Between the attribute windows' files: the payload words of a UI message, the map the player is
// on, and the agent's attribute as the character client keeps it.
#pragma once

#include "Base/Rtl/Types.h"
#include "Kx/Ui/Game/GmUiProcs.h"

// Attribute ids the constant tables know (CHAR_ATTRIBS): a server's id past them gets no row.
constexpr u32 ATTRIB_COUNT = 51;

// The payload words of a UI message (wparam: the words, lparam: their count), or null when it
// carries fewer than need.
inline const uintptr_t* AttribWords(uintptr_t wparam, uintptr_t lparam, u32 need) {
    return wparam && lparam >= need ? reinterpret_cast<const uintptr_t*>(wparam) : nullptr;
}

// The agent and attribute of an attribute-changed payload {agent, record whose first word is
// the attribute id}; false when it carries neither.
inline bool AttribChangedOf(uintptr_t wparam, uintptr_t lparam, u32* agent, u32* attribute) {
    const uintptr_t* words = AttribWords(wparam, lparam, 2);
    if (!words || !words[1])
        return false;
    *agent = (u32)words[0];
    *attribute = *reinterpret_cast<const u32*>(words[1]);
    return true;
}

// Whether the player stands in an outpost (the mission client's map kind 0).
inline bool AttribInOutpost() {
    return GmProcs().missionGetMapKind() == 0;
}

// The agent's attribute; a cleared record (every value 0, no next step) when it has none.
inline GmCharAttrib AttribGet(u32 agent, u32 attribute) {
    GmCharAttrib a{attribute, 0, 0, 0, GM_CHAR_ATTRIB_TOP};
    if (!GmProcs().charAttribGet(agent, attribute, &a))
        a = {attribute, 0, 0, 0, GM_CHAR_ATTRIB_TOP};
    return a;
}

// The text of a number (text 4 with number 1).
const char16_t* AttribNumberText(u32 number);
