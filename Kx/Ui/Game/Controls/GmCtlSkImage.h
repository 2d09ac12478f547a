// The skill image: one skill's icon inside a frame cell chosen by the skill's type, and up to
// fifteen overlay children (GmCtlSkImageEffect) that show its state: recharge sweep, adrenaline
// fill, pending use, the unavailable veil, the hot-key label, combo and weapon requirements,
// marks. Every window that shows a skill makes one (the skill bar, lists, cards, monitors, the
// drag cursor). The class shares the icon cache (GmCtlTextureCache), the frame-cell texture, the
// empty skill's materials and twelve icon quads. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrModel.h"
#include "Kx/Ui/Game/Controls/GmCtlSkImageEffect.h"

struct ConstSkill;

// Styles given at FrameCreate.
enum : u32 {
    // The frame cell and the countdown's colour follow the skill's type.
    GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME = 0x1000,
    // The requirement marks show only failed requirements and the failure mark, and follow the
    // target, its status and combo state and the agent's weapon.
    GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS = 0x2000,
};

// Messages. A "pair" is the address of two values, or 0 for {0, 0}.
enum : u32 {
    GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE = FRAME_MSG_EX,  // the capture effect for 3 s
    GM_CTL_SKILL_IMAGE_MSG_GET_ICON_MODEL = 71,          // wparam out GmCtlSkIconModel*
    GM_CTL_SKILL_IMAGE_MSG_SET_AGENT = 72,               // wparam agent id (0 none)
    GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE = 73,          // wparam const u32[2] {current, required}
    GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER = 74,    // wparam const float* seconds
    GM_CTL_SKILL_IMAGE_MSG_SET_DISABLED = 75,            // wparam bool
    GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED = 76,         // wparam bool
    GM_CTL_SKILL_IMAGE_MSG_SET_PROGRESS = 77,            // wparam const float[2] {remaining, total} s
    GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE = 78,         // wparam bool
    GM_CTL_SKILL_IMAGE_MSG_SET_EXTRA_MARK = 79,          // wparam bool
    GM_CTL_SKILL_IMAGE_MSG_SET_KEY = 80,                 // wparam key code, GM_CTL_SK_KEYS none
    GM_CTL_SKILL_IMAGE_MSG_SET_HIGHLIGHT = 81,           // wparam bool
    GM_CTL_SKILL_IMAGE_MSG_SET_PENDING = 82,             // wparam bool
    GM_CTL_SKILL_IMAGE_MSG_SET_ACTIVE = 83,              // wparam bool
    GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE = 84,            // wparam const float[2] {remaining, total} s
    GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET = 85,         // wparam bool
    GM_CTL_SKILL_IMAGE_MSG_SET_READY = 86,               // wparam bool: the ready mark is allowed
    GM_CTL_SKILL_IMAGE_MSG_SET_SKILL = 87,               // wparam skill id (0 the empty skill)
};

// The overlay children, by child code (z-order in brackets: higher draws over lower).
enum : u32 {
    GM_CTL_SK_CHILD_DISABLED = 0,      // (8)
    GM_CTL_SK_CHILD_ADRENALINE = 1,    // (3)
    GM_CTL_SK_CHILD_CAPTURE = 2,       // (14)
    GM_CTL_SK_CHILD_COUNTDOWN = 3,     // (2)
    GM_CTL_SK_CHILD_UNAVAILABLE = 4,   // (11)
    GM_CTL_SK_CHILD_EXTRA = 5,         // (12)
    GM_CTL_SK_CHILD_KEY = 6,           // (10)
    GM_CTL_SK_CHILD_WAITING = 7,       // (0)
    GM_CTL_SK_CHILD_HIGHLIGHT = 8,     // (13)
    GM_CTL_SK_CHILD_PENDING = 9,       // (6)
    GM_CTL_SK_CHILD_ACTIVE = 10,       // (9)
    GM_CTL_SK_CHILD_READY = 11,        // (7)
    GM_CTL_SK_CHILD_SWEEP = 12,        // (4)
    GM_CTL_SK_CHILD_REQUIREMENTS = 13, // (1)
    GM_CTL_SK_CHILD_DROP_TARGET = 14,  // (5)
};

// The icon's model for a drag cursor or a 3-D display: a new model over the icon's geometry and
// material, and the unit rectangle it spans.
struct GmCtlSkIconModel {
    HGrModel model;
    float x0, y0, x1, y1;
};

// Art files of the class: the frame cells (12 cells of 56 x 56 in 256 x 256, 4 a row) and the
// empty skill's icon.
constexpr u32 GM_CTL_SK_IMAGE_FRAMES_FILE = 265556, GM_CTL_SK_IMAGE_EMPTY_FILE = 265559;
constexpr u32 GM_CTL_SK_IMAGE_QUADS = 12;
constexpr u32 GM_CTL_SK_IMAGE_ELITE = 0x4;  // the skill record's flag of an elite skill

// The icon quad of a skill (null: the empty skill) under the control's style, and the frame
// cell quad q shows; the type colour the countdown bar is drawn in.
u32 GmCtlSkImageQuad(const ConstSkill* skill, u32 style);
u32 GmCtlSkImageQuadCell(u32 quad);
u32 GmCtlSkImageTypeColor(const ConstSkill* skill, u32 style);
// One quad of the rectangle textured from the texture rectangle at uv of the given size, its
// top edge (y0) on the rectangle's far v (uv[1] + size[1]), in the skill icons' sort group: the
// effect and damage monitors' pictures of an icon or an image list's image.
HGrModel SkillImageCreateQuadModel(const FrameRect& rect, HGrMaterial material, const float uv[2],
                                   const float size[2]);
// What the requirement marks show for a skill (null: none) shown for an agent (0: none), read
// from the game world (GmWorldGet: target, its category, status and combo state, the controlled
// character, observing, the agent's wielded item) under the control's style.
GmCtlSkRequirements GmCtlSkImageRequirements(const ConstSkill* skill, u32 agent, u32 style);

i32 GmCtlSkImageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
