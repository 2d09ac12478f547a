// The template helpers that every template window uses: the skill ids a template stores,
// reading a skill template from an agent, whether a skill template can be applied to an agent
// and, if not, why (flags and their text), applying it, the names of the template types, and
// the chat text that shares a code. They keep no state and read the game through the game UI's
// procedures. Event thread only.
#pragma once

#include <string>

#include "Base/Rtl/Types.h"
#include "Kx/Account/TemplateCode.h"

// Why a template cannot be applied (bits of the error flags).
enum : u32 {
    TEMPLATES_ERROR_LOCATION = 0x1,          // observing, or not in an outpost
    TEMPLATES_ERROR_SECONDARY_LOCKED = 0x2,  // the controlled character cannot take the secondary
    TEMPLATES_ERROR_PROFESSION = 0x10,       // another primary profession than the target's
};

// The id a template keeps for a skill: a PvP version with a counterpart keeps the counterpart,
// and 3068 is kept as 411. Ids the skill table does not know are kept as they are.
u32 TemplatesStoredSkillId(u32 skill);

// The agent's professions, its attributes of value 1 or more (the first twelve), and its skill
// bar's skills as stored; a secondary profession the template does not use is dropped.
void TemplatesSkillDataFromAgent(u32 agent, AccountTemplateDataSkill* data);

// True when the skill template can be applied to the target agent (not 0); the reasons go to
// errors when it is given.
bool TemplatesSkillsCanApply(u32 targetAgent, const AccountTemplateDataSkill& data, u32* errors);

// Applies a skill template that can be applied (asserted) to the target: the secondary
// profession when the template uses it, then the attributes, then the eight skills, in the
// order the server takes the requests.
void TemplatesSkillsApply(u32 targetAgent, const AccountTemplateDataSkill& data);

// The code a skill template is shared with: each skill replaced by its stored id first. The
// template's fields must be in range, as a decoded template's are.
void TemplatesSkillEncodeStored(const AccountTemplateDataSkill& data, std::u16string* code);

// The chat text that shares a code under a name, "[name;code]". The name (at most its first
// TEMPLATES_NAME_CHARS characters) loses its brackets, semicolons and markup tags, so that the
// text reads back as one link with that name. False, and no text, when nothing of the name is
// left or the code is empty.
constexpr u32 TEMPLATES_NAME_CHARS = 260;
bool TemplatesChatLink(const char16_t* name, const std::u16string& code, std::u16string* text);

// The coded text that explains the reasons of TemplatesSkillsCanApply for the target, in a
// per-thread text buffer; null when the reasons have none (the location alone, or none).
// Professions of the template are below 11 (asserted).
const char16_t* TemplatesCanApplyErrorText(u32 targetAgent, u32 errors, u32 primary, u32 secondary);

// The coded name of a template type of the local store (ACCOUNT_TEMPLATE_TYPE_SKILL or _EQUIP).
const char16_t* TemplatesGetTypeName(u32 store, u32 type);
