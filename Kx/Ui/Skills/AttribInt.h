// Between the attribute windows' files: the payload words of a UI message, the map the player is
// on, and the agent's attribute as the character client keeps it.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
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

// ---- The character sheet ----------------------------------------------------------------------

// The controlled character's stats the sheet reads (CharCliGetStat), and how many there are.
enum : u32 {
    ATTRIB_STAT_EXPERIENCE = 0,
    ATTRIB_STAT_LEVEL = 9,
    ATTRIB_STAT_SKILL_POINTS = 13,
    ATTRIB_STAT_SKILL_POINTS_TOTAL = 14,
    ATTRIB_STATS = 15,
};
constexpr u32 ATTRIB_FACTIONS = 4, ATTRIB_PROFESSIONS = 11;

// The sheet's tooltips: a coded text that a kind of tip builds from the character's stats and
// rebuilds when a stat changes. Create record of AttribTipProc.
enum : u32 {
    ATTRIB_TIP_EXPERIENCE = 0,  // value: none
    ATTRIB_TIP_CHAR_STAT = 1,   // value: the stat
    ATTRIB_TIP_FACTION = 2,     // value: the faction
    ATTRIB_TIP_TEXT = 3,        // value: a text id
    ATTRIB_TIP_TITLE = 4,       // value: the title; rebuilt when the title changes
};
struct AttribTipCreate {
    u32 kind, value;
};
constexpr u32 ATTRIB_TIP_CHILD_TEXT = 0;
i32 AttribTipProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The tip's text of a kind and value.
const char16_t* AttribTipText(u32 kind, u32 value);
// Attaches the tip to a frame with its placement.
void AttribSetTip(FrameId frame, u32 kind, u32 value, u32 placement, u32 anchor, FrameVec2 offset = {0, 0});

// ---- Titles ----
// A row's notification to the titles page that its title changed (the page then moves the row to
// its place).
constexpr u32 ATTRIB_TITLE_ROW_MSG_GET_ADDED = 71;  // lparam: u32*, the row's place in the order rows were made
constexpr u32 ATTRIB_TITLE_ROW_NOTIFY_CHANGED = FRAME_NOTIFY_EX;
// Whether title row a belongs after row b (rows whose code is the title): titles at their last
// tier first; then ranked in whole numbers, ranked otherwise, unranked; then by rank and by
// progress, higher first; rows equal in all of these in the order they were made.
u32 AttribTitlesCompare(FrameId a, FrameId b);
// A tier's coded name; with its rank, the rank after it in the form the player's sex chooses.
// Null when the tier is unknown or its name does not decode.
const char16_t* AttribTitleTierName(u32 tier, u32 sex, bool withRank);
// A title's tooltip: at its last tier the tier and the title; otherwise the points the next tier
// needs and, while it may not be displayed yet, the tier from which it may.
const char16_t* AttribTitleTipText(u32 title);

// A profession's coded name; a profession past the known ones (a server's) reads as none.
const char16_t* AttribProfessionName(u32 profession);

// Row flags of the sheet's lists: the first and the last shown row.
enum : u32 { ATTRIB_ROW_FIRST = 1, ATTRIB_ROW_LAST = 2 };
constexpr u32 ATTRIB_ROW_MSG_SET_FLAGS = 70;  // wparam: the flags
// Gives each shown row of a frame list its first and last flags, from the top.
void AttribUpdateRowFlags(FrameId list);

// A row of the sheet's lists (the factions' and the titles'): it takes its first and last flags
// (message ATTRIB_ROW_MSG_SET_FLAGS), leaves a gap of 6 above itself unless first and draws a
// separator (its child SeparatorCode()) below itself unless last. Layout and measure run the
// same placement; a row places its own children between the gaps (PlaceContent), from the top.
class AttribRow : public UiCtlInstanceBase {
public:
    void SetFlags(u32 flags);
    void OnLayout(const FrameMsgLayout& layout) override;
    void OnMeasure(FrameMsgMeasure& measure) override;

protected:
    virtual u32 SeparatorCode() const = 0;
    // Places (measuring: measures) the row's own children in m, lowering its top edge by what
    // they take.
    virtual void PlaceContent(FrameRect* m, bool measuring) = 0;
    // Creates the separator unless the row has one or is the last.
    void MakeSeparator();
    // Places (measuring: measures) child code in the margins with the placement flags.
    void PlaceChild(u32 code, u32 flags, FrameRect* m, bool measuring, FrameMarginsParams p = {});

    u32 m_flags = 0;

private:
    // The whole row; answers the height it takes.
    float PlaceRow(FrameRect* m, bool measuring);
};

// Placement parameters that give a child a size (FrameMarginsParams' input mask and sizes).
inline FrameMarginsParams AttribSized(u32 inputMask, float width, float height) {
    FrameMarginsParams p{};
    p.inputMask = inputMask;
    p.width = width;
    p.height = height;
    return p;
}
