// The account client: what the game server tells the client about the account as a whole
// rather than about the character, and the player's saved skill and equipment builds (template
// codes in files below the user data folder, catalogued per type with stable ids).
//
// Its state lives in the event thread's property context (PROP_SLOT_ACCOUNT).
#pragma once

#include <string>

#include "Base/Rtl/Types.h"
#include "Kx/Account/TemplateCode.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/Proto/Proto.h"

enum : u32 {
    ACCOUNT_TEMPLATE_TYPE_SKILL = 0,
    ACCOUNT_TEMPLATE_TYPE_EQUIP = 1,
    ACCOUNT_TEMPLATE_TYPES = 2,
};
constexpr u32 ACCOUNT_TEMPLATE_STORE_LOCAL = 0;  // files on disk
constexpr u32 ACCOUNT_TEMPLATE_STORES = 1;
// A template's file holds nothing but its code: a longer one is no template.
constexpr u32 ACCOUNT_TEMPLATE_MAX_FILE_BYTES = 4096;

constexpr u32 ACCOUNT_NO_TIMER = 10;  // the head timer's id when there is none
// The warning thresholds of account timers, seconds left, in the order they are walked.
constexpr u32 ACCOUNT_TIMER_THRESHOLDS[] = {2700, 1800, 600, 300, 60, 30};

// ---- Features and timers ----

// Total minus used while used is below total, else 0; 0 for an id without an entry.
u32 AccountCliFeatureGetRemaining(u32 featureId);
u32 AccountCliFeatureGetTotal(u32 featureId);
// The head timer's id, ACCOUNT_NO_TIMER without one.
u32 AccountCliTimerGetHeadId();
// The game connection's hooks: connect does nothing; disconnect empties the features, the
// timers and the pending unlock batch (the unlock sets stay).
void AccountCliOnConnect();
void AccountCliReset();

// ---- Unlocks ----

// The PvP unlocks' and the skills' bit sets (bit n: bit n % 32 of word n / 32) and their words.
const u32* AccountCliGetItemUnlockBits(u32* words);
const u32* AccountCliGetSkillUnlockBits(u32* words);
bool AccountCliUnlocksReceived();
// The unlock's name texts from the item client, with the account's values when it holds the
// unlock, else its constant record's.
void AccountCliGetPvpUnlockName(u32 unlockId, u32 flags, const char16_t** text, const char16_t** extra);

// What the account client needs of modules built apart from it; the program fills it at
// start-up (Kx/Main/MainWireClients.cpp), tests give their fakes. A null member gives empty texts.
struct AccountModuleProcs {
    // The item client's name texts of a PvP unlock: index, flags, its code words.
    void (*itemGetPvpUnlockName)(u32 unlock, u32 flags, u32 codeCount, const u32* codes, const char16_t** text,
                                 const char16_t** extra);
};
void AccountSetModuleProcs(const AccountModuleProcs* procs);

// The handlers of the family's server messages (Kx/Account/AccountMsgTables.h).
const ProtoHandler* AccountCliGetHandlers(u32* count);
// The tables' own consistency (tests and the fuzzer): false with a description.
bool AccountCliCheckInvariants(std::string* fault);

// ---- The template catalogue (type below ACCOUNT_TEMPLATE_TYPES; template and folder ids must
// name live records: both are asserted) ----

// Scans the type's folder tree once (a loaded type stays as it is); UI_MSG_TEMPLATES_READY.
void AccountCliTemplateLoad(u32 type);
bool AccountCliTemplateIsReady(u32 type);
// Frees the type's folders and templates (UI_MSG_TEMPLATES_CHANGED for each template).
void AccountCliTemplateUnload(u32 type);
// The next template id after *id of the type and store; false (and *id 0) at the end.
bool AccountCliTemplateNext(u32 type, u32 store, u32* id);
// The next template (folder) after *id directly in the folder (path relative to the type's
// folder, '\' separating; empty: the top level); false (and *id 0) at the end.
bool AccountCliTemplateNextInFolder(u32 type, const char16_t* folderPath, u32* id);
bool AccountCliTemplateFolderNext(u32 type, const char16_t* folderPath, u32* folderId);
const char16_t* AccountCliTemplateFolderGetPath(u32 folderId);
// The template's name after its last '\'.
const char16_t* AccountCliTemplateGetName(u32 id);
u32 AccountCliTemplateGetStore(u32 id);
u32 AccountCliTemplateGetType(u32 id);
// The user data folder joined with the type's folder.
void AccountCliTemplateGetFolderOfType(u32 type, char16_t* path, u32 chars);
// The data, read from the file on first use. Results: TEMPLATE_RESULT_*.
bool AccountCliTemplateGetSkill(u32 id, AccountTemplateDataSkill* data, u32* result);
bool AccountCliTemplateGetEquip(u32 id, AccountTemplateDataEquip* data, u32* result);
// Saves under the name (overwriting a template of that name): UI_MSG_TEMPLATE_ADDED for a new
// one, UI_MSG_TEMPLATE_UPDATED for an existing one.
bool AccountCliTemplateSaveSkill(u32 store, const char16_t* name, const AccountTemplateDataSkill& data, u32* result);
bool AccountCliTemplateSaveEquip(u32 store, const char16_t* name, const AccountTemplateDataEquip& data, u32* result);
// Saves the template under a new name that no file has yet, then deletes the old one.
bool AccountCliTemplateRename(u32 id, const char16_t* newName, u32* result);
// Deletes the file, then the record (UI_MSG_TEMPLATES_CHANGED); a file that stays keeps it.
bool AccountCliTemplateDelete(u32 id, u32* result);
// A name as the catalogue keeps it: blanks and dots in front, characters no file name may hold
// and trailing blanks dropped; '\' separates folders, never leading, trailing or doubled. False
// when nothing is left.
bool AccountCliTemplateCleanName(char16_t* dest, const char16_t* name, u32 destChars);

// The code functions, for the template windows.
inline void AccountCliTemplateSkillEncode(const AccountTemplateDataSkill& data, std::u16string* text) {
    TemplateSkillEncode(data, text);
}
inline bool AccountCliTemplateSkillDecode(const char16_t* text, AccountTemplateDataSkill* data, u32* result) {
    return TemplateSkillDecode(text, data, result);
}
inline void AccountCliTemplateEquipEncode(const AccountTemplateDataEquip& data, std::u16string* text) {
    TemplateEquipEncode(data, text);
}
inline bool AccountCliTemplateEquipDecode(const char16_t* text, AccountTemplateDataEquip* data, u32* result) {
    return TemplateEquipDecode(text, data, result);
}
inline void AccountCliTemplateSkillDropUnusedSecondary(AccountTemplateDataSkill* data) {
    TemplateSkillDropUnusedSecondary(data);
}
inline bool AccountCliTemplateSkillUsesSecondary(const AccountTemplateDataSkill& data) {
    return TemplateSkillUsesSecondary(data);
}
