// The skill figure: one of a skill's numbers (its cost, activation, recharge, upkeep ...) as a
// small icon and a value text, with a tooltip that names it. The skill card shows up to four.
// Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

struct ConstSkill;

enum GmCtlSkFigure : u32 {
    GM_CTL_SK_FIGURE_NONE = 0,
    GM_CTL_SK_FIGURE_ADRENALINE = 1,
    GM_CTL_SK_FIGURE_FIXED = 2,  // the fixed figure 5
    GM_CTL_SK_FIGURE_ENERGY = 3,
    GM_CTL_SK_FIGURE_SACRIFICE = 4,
    GM_CTL_SK_FIGURE_ACTIVATION = 5,
    GM_CTL_SK_FIGURE_RECHARGE = 6,
    GM_CTL_SK_FIGURE_UPKEEP = 7,
    GM_CTL_SK_FIGURE_BLANK = 8,
    GM_CTL_SK_FIGURE_SPECIAL = 9,
    GM_CTL_SK_FIGURES = 10,
};

// The figures of a skill record, by what they mean: the energy cost (the energy table's value
// of the record's code), adrenaline (in units of 1/25 of a strike), health sacrifice (percent),
// the special figure, activation (seconds), the upkeep word (GM_CTL_SK_UPKEEP_ENERGY: one
// energy a second), recharge (seconds; 0 and GM_CTL_SK_RECHARGE_HIDDEN show none) and the flag
// word.
constexpr u32 GM_CTL_SK_UPKEEP_ENERGY = 0x20000, GM_CTL_SK_RECHARGE_HIDDEN = 0x7FFFFFFF;
constexpr u32 GM_CTL_SK_ADRENALINE_UNIT = 25;
struct GmCtlSkFigureFields {
    u32 energyCost;
    u32 adrenaline;
    u32 healthSacrifice;
    u32 special;
    float activation;
    u32 upkeep;
    u32 recharge;
    u32 flags;
};
GmCtlSkFigureFields GmCtlSkFiguresOf(const ConstSkill& skill);

// The figure's value text (coded) for a skill record (null: none), its icon image and its
// tooltip's text id.
const char16_t* GmCtlSkFigureText(const ConstSkill* skill, u32 kind);
u32 GmCtlSkFigureImage(u32 kind);
u32 GmCtlSkFigureTipText(u32 kind);

// Create parameter: the address of this record.
struct GmCtlSkStatCreate {
    u32 skill;
    u32 kind;
};
// Children: the icon and the value text.
enum : u32 { GM_CTL_SK_STAT_CHILD_ICON = 0, GM_CTL_SK_STAT_CHILD_TEXT = 1 };
constexpr float GM_CTL_SK_STAT_GAP = 4;

i32 GmCtlSkStatProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
