// The name-entry control wherever the player invents a name (a character, a guild, a guild tag):
// an edit field, the choice of name mode (the script family the name may use, offered by the
// login region), a live check of the name against the mode's rules with a pass or fail mark per
// rule, the offending characters marked in the field and a summary line. The rules themselves
// are Net/GameLib/GmNames.h's; the control only presents their answers. Event thread only.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

// Creator types (the create parameter).
enum : u32 {
    UI_NAME_CREATOR_CHARACTER = 0,
    UI_NAME_CREATOR_GUILD = 1,
    UI_NAME_CREATOR_GUILD_TAG = 2,
    UI_NAME_CREATOR_TYPES = 3,
};

// Children of the control; the rule row of rule check r is child UI_NAME_CREATOR_CHILD_RULE + r.
enum : u32 {
    UI_NAME_CREATOR_CHILD_MODE = 0,  // the name-mode drop list
    UI_NAME_CREATOR_CHILD_EDIT = 1,
    UI_NAME_CREATOR_CHILD_EXPLAIN = 2,
    UI_NAME_CREATOR_CHILD_MODE_LABEL = 3,
    UI_NAME_CREATOR_CHILD_SUMMARY = 4,
    UI_NAME_CREATOR_CHILD_RULE = 5,
};
// Children of a rule row.
enum : u32 {
    UI_NAME_RULE_CHILD_MARK = 0,
    UI_NAME_RULE_CHILD_TEXT = 1,
};

// Messages of the control.
enum : u32 {
    UI_NAME_CREATOR_MSG_GET_NAME = 70,   // wparam: size in characters (NUL included); lparam: char16_t*
    UI_NAME_CREATOR_MSG_GET_LENGTH = 71,  // lparam: u32*
    UI_NAME_CREATOR_MSG_IS_VALID = 72,    // lparam: u32*
};
constexpr u32 UI_NAME_CREATOR_NOTIFY_CHECKED = 6;  // after every check of the name

// Messages of a rule row.
enum : u32 {
    UI_NAME_RULE_MSG_SET_MODE = 70,  // wparam: name mode (NAME_MODES: none yet)
    UI_NAME_RULE_MSG_SET_PASS = 71,  // wparam: non-zero when the rule holds
};

// Rule checks: the rows a mode's rule flags ask for.
enum : u32 {
    UI_NAME_CHECK_MAXIMUM = 0,
    UI_NAME_CHECK_MINIMUM = 1,
    UI_NAME_CHECK_FOREIGN = 2,  // no foreign characters, no digits
    UI_NAME_CHECK_NATIVE = 3,
    UI_NAME_CHECK_TWO_WORDS = 4,
    UI_NAME_CHECK_NO_SPACES = 5,
    UI_NAME_RULE_CHECKS = 6,
};
i32 UiNameCreatorProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 UiNameRuleRowProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- The control's rules, apart from its frames ------------------------------------------------
// The name modes a creator type offers in a login region (7 or more counts as 0), first first.
const u32* UiNameCreatorModes(u32 creatorType, u32 region, u32* count);
// The rule flags of a mode for a creator type.
u32 UiNameCreatorRuleFlags(u32 creatorType, u32 mode);
// The rule checks that rule flags ask for, in the order their rows appear; returns the count.
u32 UiNameCreatorRuleChecks(u32 ruleFlags, u32 checks[UI_NAME_RULE_CHECKS]);
// The rule flag bits a rule check stands for.
u32 UiNameCreatorCheckFlags(u32 check);
// The text of a rule row (mode NAME_MODES: the placeholder text 3).
u32 UiNameCreatorRuleText(u32 check, u32 creatorType, u32 mode, bool pass);
// The explanation of a mode (0: none shown).
u32 UiNameCreatorExplainText(u32 creatorType, u32 mode);
// Checks a name: the per-character marks (1: not allowed) and the failed rule flags; answers
// the count of English letters that would still fit.
u32 UiNameCreatorCheck(u32 creatorType, u32 mode, const char16_t* name, u32 marks[], u32 maxMarks,
                       u32* failedFlags);
