// The skill tooltip: a skill's name, its costs and times as a row of figures and its
// description, at the level its create record (TipSkillMsgCreate, Kx/Ui/Game/GmUiProcs.h) asks
// for, with a line on a hero's use of the skill when a hint flag is set. A window attaches it
// with FrameSetTooltip(frame, 0, GmTipSkillProc, &create, sizeof create). It rewrites its
// description when the agent's attribute or the character's title behind the level changes
// and when the concise-descriptions preference changes. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// Children: the figures by their kind (GmCtlSkFigure: 1, 3, 4, 5, 6, 7, 9), the name and the
// description.
enum : u32 { GM_TIP_SKILL_CHILD_DESCRIPTION = 11, GM_TIP_SKILL_CHILD_NAME = 12 };
constexpr float GM_TIP_SKILL_STAT_MIN_WIDTH = 35, GM_TIP_SKILL_DESCRIPTION_MIN_WIDTH = 200;
constexpr u32 GM_TIP_SKILL_NAME_COLOR = 0xFFFFEAB8, GM_TIP_SKILL_TEXT_COLOR = 0xFFF0F0F0;
// The key action whose key the hero hints name.
constexpr u32 GM_TIP_SKILL_HINT_KEY = 208;

i32 GmTipSkillProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
