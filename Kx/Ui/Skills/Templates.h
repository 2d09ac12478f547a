// The template helpers that every template window uses: the skill ids a template stores,
// reading a skill template from an agent, whether a skill template can be applied to an agent
// and, if not, why (flags and their text), applying it, the names of the template types, and
// the chat text that shares a code. They keep no state and read the game through the game UI's
// procedures. Event thread only.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Kx/Account/Account.h"
#include "Kx/Account/TemplateCode.h"

// The template windows' art files and their sheets' sizes in texels (the images fill a sheet in
// rows from its top-left corner): the storage menu's button faces (normal, active; 24 x 24), its
// icons (for icon i image 2i unlit and 2i + 1 lit; 24 x 24, five a row), its highlight (32 x 32),
// and the template list's item icons (folder, "..", template; 16 x 16).
constexpr u32 TEMPLATES_STORAGE_FACE_ART = 265577, TEMPLATES_STORAGE_ICON_ART = 265579,
              TEMPLATES_STORAGE_HIGHLIGHT_ART = 152636, TEMPLATES_LIST_ICON_ART = 283991;
constexpr u32 TEMPLATES_STORAGE_FACE_SHEET[2] = {64, 32}, TEMPLATES_STORAGE_ICON_SHEET[2] = {128, 64},
              TEMPLATES_STORAGE_HIGHLIGHT_SHEET[2] = {32, 32}, TEMPLATES_LIST_ICON_SHEET[2] = {64, 16};
constexpr u32 TEMPLATES_STORAGE_ICONS = 5;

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

// True when the equipment template can be applied to the target agent (not 0): the controlled
// character only when it is a PvP-only character, a hero always, both in an outpost, and only
// when every PvP item of an armour slot (2 to 8), or with no item its upgrades, may be worn by
// the target's primary profession. The profession out, when given, is the last such profession
// the entries ask for, 11 when none does. An observer gets the location reason and the
// profession out is left as it was; so is the controlled character that is not PvP-only.
bool TemplatesEquipmentCanApply(u32 targetAgent, const AccountTemplateDataEquip& data, u32* errors, u32* profession);

// The agent's PvP equipment as an equipment template: its description's entries in order, but
// those of slots 7 and 8 and those with a field past what a template holds (logged once). False,
// with the description asked for when it has not arrived, while there is none to read; its
// arrival is UI_MSG_ITEM_EQUIP_SPEC with the agent's inventory.
bool TemplatesEquipDataFromAgent(u32 agent, AccountTemplateDataEquip* data);

// Applies an equipment template that can be applied (asserted) to the target: one PvP item
// request per entry in order, skipping an entry whose slot holds an item that is not a PvP
// item, and for the controlled character an entry without an item whose slot holds none
// (the slot's PvP item is kept with the new upgrades when it holds one).
void TemplatesEquipmentApply(u32 targetAgent, const AccountTemplateDataEquip& data);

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

// ---- The template list's folders and order ----

// A current folder of the template list: below the type's folder, starting and ending with a
// backslash ("\" is the type's folder itself), within TEMPLATES_PATH_CHARS characters with its
// terminator, as the save and rename paths built from it are.
constexpr u32 TEMPLATES_PATH_CHARS = 260;

enum : u32 {
    TEMPLATES_ENTRY_UP = 0,      // the ".." item, one level up
    TEMPLATES_ENTRY_FOLDER = 1,  // a folder directly inside the current folder
    TEMPLATES_ENTRY_TEMPLATE = 2,
};

// An item of the template list: its kind, its folder or template id (0 for ".."), for a
// template whether it cannot be applied to the list's target, and the text it sorts by (".."
// for the ".." item, a folder's whole path, a template's name).
struct TemplatesListEntry {
    u32 kind = TEMPLATES_ENTRY_TEMPLATE;
    u32 id = 0;
    bool cannotApply = false;
    std::u16string text;
};

// True when a sorts after b in the list: folders before templates, ".." before the other
// folders, templates that can be applied to the target before those that cannot, then the
// texts in natural order (a run of digits by its value: "2" before "10").
bool TemplatesListSortsAfter(const TemplatesListEntry& a, const TemplatesListEntry& b);

// The items of the loaded type's store directly inside the current folder, in the list's
// order: ".." below the top level, the folders, the templates. With a target agent a skill
// template that cannot be applied to it, or whose file does not read, is marked.
void TemplatesListEntries(u32 type, const char16_t* path, u32 targetAgent, std::vector<TemplatesListEntry>* out);

// Whether the template lies directly inside the current folder (a list adds an announced
// template only then).
bool TemplatesListHolds(const char16_t* path, u32 templateId);

// Enters the folder of a folder entry, or goes one level up for the ".." entry. False, with the
// path kept, when the path is at the top level (for "..") or the new one would be too long.
bool TemplatesListChangeFolder(std::u16string* path, const TemplatesListEntry& entry);

// What a name typed into the save box selects in the current folder. A name ending with a
// backslash names a folder: the folder directly inside whose last part equals it ignoring case
// (kind FOLDER), else ".." below the top level for "..\" (kind UP). Any other name selects the
// first template directly inside whose name equals it ignoring case (kind TEMPLATE). False when
// nothing matches.
bool TemplatesSaveNameSelects(u32 type, const char16_t* path, const char16_t* typedName, TemplatesListEntry* out);

// ---- The store's actions, each reporting its result in the chat ----

// The chat channel of the template results.
constexpr u32 TEMPLATES_CHAT_CHANNEL = 10;

// Loads the skill template and applies it to the target (not 0) when it can be applied:
// 50524 on success, 54096 for a code that does not decode, 54097 for a file that does not read,
// 54098 otherwise (also for a template that cannot be applied). True on success.
bool TemplatesLoadSkill(u32 templateId, u32 targetAgent);
// The same for an equipment template, applied by the item requests of TemplatesEquipmentApply.
bool TemplatesLoadEquip(u32 templateId, u32 targetAgent);

// Saves the build under the current folder's path and the typed name: 50529 on success, 54103
// when the file cannot be written, 54104 otherwise (a name that cleans to nothing, or a path
// longer than TEMPLATES_PATH_CHARS allows). True on success.
bool TemplatesSaveSkill(const char16_t* path, const char16_t* name, const AccountTemplateDataSkill& data);
bool TemplatesSaveEquip(const char16_t* path, const char16_t* name, const AccountTemplateDataEquip& data);

// Deletes the template's file: 54102 on success, 54100 when the file cannot be deleted, 54101
// otherwise. True on success.
bool TemplatesDelete(u32 templateId);

// Renames the template to the current folder's path and the typed name: 63269 on success, else
// 63270 (also for a path longer than TEMPLATES_PATH_CHARS allows); the old template then stays.
bool TemplatesRename(u32 templateId, const char16_t* path, const char16_t* name);

// ---- The code dialog ----

// The code dialog's create parameter: the agent whose current build is shown (0: the build
// the code gives), the template type, the code to decode and the name shown (either may be
// null) when there is no source agent.
struct TemplatesCodeCreateParam {
    u32 sourceAgent = 0;
    u32 type = ACCOUNT_TEMPLATE_TYPE_SKILL;
    const char16_t* code = nullptr;
    const char16_t* name = nullptr;
};

// The code dialog's children.
enum : u32 {
    TEMPLATES_CODE_CHILD_CLOSE = 0,
    TEMPLATES_CODE_CHILD_APPLY = 1,
    TEMPLATES_CODE_CHILD_SAVE = 2,
    TEMPLATES_CODE_CHILD_POST = 3,
    TEMPLATES_CODE_CHILD_CODE = 4,
    TEMPLATES_CODE_CHILD_NAME = 5,
    TEMPLATES_CODE_CHILD_SUMMARY = 6,
    TEMPLATES_CODE_CHILD_CODE_LABEL = 8,
    TEMPLATES_CODE_CHILD_NAME_LABEL = 9,
};

// The words of a code request (UI_MSG_OPEN_TEMPLATE) as a create parameter: the template
// windows' {source agent, type, code (TArray<char16_t>*), name or null} or a chat link's {type,
// code, 0}. False for a type past the two, a missing code array, or a request without a source
// agent whose code is empty. The parameter points into the request's words.
bool TemplatesCodeParamFromWords(const uintptr_t* words, u32 count, TemplatesCodeCreateParam* param);

// The code dialog (both template types): shows a build as its code, decodes a typed or pasted
// code, applies it to the controlled character, hands it to the save dialog
// (UI_MSG_TEMPLATES_OPEN_SAVE) or appends "[name;code]" to the chat line (UI_MSG_CHAT_INSERT).
i32 TemplatesCodeProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- The template list control ----

// The list's children.
enum : u32 {
    TEMPLATES_LIST_CHILD_VIEW = 0,  // the scroll view whose page is the selectable item list
    TEMPLATES_LIST_CHILD_PATH = 1,  // the type's folder and the current folder, as plain text
    TEMPLATES_LIST_CHILD_WAIT = 2,  // the wait box, while the type's store is not loaded
};

// What the list's owner asks and is told: a template {template id, 1}, a folder {folder id, 0},
// the ".." item {0, 0}, nothing {0, 1}.
struct TemplatesListSelection {
    u32 id;
    u32 isTemplate;
};

enum : u32 {
    TEMPLATES_LIST_MSG_GET_PATH = FRAME_MSG_EX,  // wparam: char16_t[TEMPLATES_PATH_CHARS], the current folder
    TEMPLATES_LIST_MSG_GET_SELECTION = 71,       // wparam: TemplatesListSelection*
    TEMPLATES_LIST_MSG_ENTER_SELECTED = 72,      // enters the selected folder, or goes up for ".."
    TEMPLATES_LIST_MSG_REFRESH = 73,             // reloads the type's store from disk and refills
    TEMPLATES_LIST_MSG_SELECT = 74,              // wparam: const TemplatesListSelection*
    TEMPLATES_LIST_MSG_SET_TARGET = 75,          // wparam: the agent templates are tested against (0: none)
    TEMPLATES_LIST_MSG_SET_TYPE = 76,            // wparam: the template type; ACCOUNT_TEMPLATE_TYPES shows nothing
};

// Notifications to the list's owner.
enum : u32 {
    TEMPLATES_LIST_NOTIFY_LEFT = FRAME_NOTIFY_EX,  // data: 0 after entering a folder, else the template deselected
    TEMPLATES_LIST_NOTIFY_OPEN = 7,                 // data: the item code of a double-clicked template
    TEMPLATES_LIST_NOTIFY_SELECTED = 8,             // data: const TemplatesListSelection*
};

// The item codes: ".." is 0, a folder 2 x its id, a template 2 x its id + 1.
constexpr u32 TemplatesListFolderCode(u32 folderId) {
    return 2 * folderId;
}
constexpr u32 TemplatesListTemplateCode(u32 templateId) {
    return 2 * templateId + 1;
}

// The items' own messages (after the selection's 70 and 71).
enum : u32 {
    TEMPLATES_LIST_ITEM_MSG_IS_FOLDER = 72,   // lparam: u32*
    TEMPLATES_LIST_ITEM_MSG_GET_TEXT = 73,    // lparam: std::u16string*, ".." or the folder's path or the name
    TEMPLATES_LIST_ITEM_MSG_GET_VALUE = 74,   // lparam: u32*, a folder's id or a template's cannot-apply flag
    TEMPLATES_LIST_ITEM_MSG_SET_TARGET = 75,  // wparam: agent
};

// The template list: the folders and templates of one type directly inside a current folder,
// moving into folders on a double click, templates that cannot be applied to the target greyed
// and sorted after the others, kept current by the account client's template messages.
i32 TemplatesListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The item procedures; create parameter: the folder id (0 for "..") or the template id (not 0).
i32 TemplatesListFolderItemProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 TemplatesListTemplateItemProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The list's sort handler: non-zero when item a sorts after item b (TemplatesListSortsAfter).
u32 TemplatesListCompareItems(FrameId a, FrameId b);

// The tooltip of the list's template items: a passive summary of the template judged against
// the target agent; create parameter: TemplatesTipCreateParam.
struct TemplatesTipCreateParam {
    u32 templateId;   // not 0
    u32 targetAgent;  // 0: none
};
i32 TemplatesTipProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The wait box drawn over the list while a store loads; create parameter: TemplatesWaitCreateParam.
constexpr u32 TEMPLATES_WAIT_TYPES = 1;
struct TemplatesWaitCreateParam {
    u32 type;      // below ACCOUNT_TEMPLATE_TYPES
    u32 waitType;  // below TEMPLATES_WAIT_TYPES
};
i32 TemplatesWaitProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- The load dialog ----

// The load dialog's create parameter (the payload of UI_MSG_TEMPLATES_OPEN_LOAD).
struct TemplatesLoadCreateParam {
    u32 type;         // below ACCOUNT_TEMPLATE_TYPES
    u32 targetAgent;  // not 0: the controlled character or a hero
};

// The load dialog's children.
enum : u32 {
    TEMPLATES_LOAD_CHILD_CLOSE = 0,
    TEMPLATES_LOAD_CHILD_LOAD = 1,
    TEMPLATES_LOAD_CHILD_OPEN = 2,  // shown in place of load while a folder or ".." is selected
    TEMPLATES_LOAD_CHILD_REFRESH = 3,
    TEMPLATES_LOAD_CHILD_LIST = 4,
    TEMPLATES_LOAD_CHILD_SUMMARY = 5,  // the selected template, judged against the target
    TEMPLATES_LOAD_CHILD_GONE = 6,  // the notice that the target left, once it has
};

// The load dialog: the type's template list evaluated for the target, loading the selected
// template onto it (the result posted in the chat) and closing, entering folders, reloading
// the folder from disk. A skill template does not load while the party's membership is locked.
i32 TemplatesLoadProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- The save dialog ----

// The save dialog's create parameter: the type, the agent whose current build is saved (0: the
// build given, as the code dialog hands it over) and that build.
struct TemplatesSaveCreateParam {
    u32 type = ACCOUNT_TEMPLATE_TYPE_SKILL;
    u32 sourceAgent = 0;
    AccountTemplateDataSkill skill{};
    AccountTemplateDataEquip equip{};
};

// The words of UI_MSG_TEMPLATES_OPEN_SAVE ({type, source agent, the build's words}) as a create
// parameter; false for a type past the two or a build of the wrong length.
bool TemplatesSaveParamFromWords(const uintptr_t* words, u32 count, TemplatesSaveCreateParam* param);

// The save dialog's children.
enum : u32 {
    TEMPLATES_SAVE_CHILD_CLOSE = 0,
    TEMPLATES_SAVE_CHILD_OPEN = 1,  // shown in place of save while a folder or ".." is selected
    TEMPLATES_SAVE_CHILD_SAVE = 2,
    TEMPLATES_SAVE_CHILD_REFRESH = 3,
    TEMPLATES_SAVE_CHILD_NAME = 4,
    TEMPLATES_SAVE_CHILD_LIST = 5,
    TEMPLATES_SAVE_CHILD_SUMMARY = 6,  // the build being saved
    TEMPLATES_SAVE_CHILD_GONE = 7,  // the notice that the source left before its build was read
    TEMPLATES_SAVE_CHILD_NAME_LABEL = 8,
};

// The save dialog: the type's template list, a name box whose text selects the folder or the
// template it names (so that saving under another case of a stored name replaces it), and the
// save button, which stores the build under the list's folder and the name, posts the result in
// the chat and closes the dialog.
i32 TemplatesSaveProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- What the load and save dialogs share ----

// The dialogs' column of buttons at the right, each TEMPLATES_BUTTON_WIDTH wide: close at the
// top, the action and the open button (one of them shown) in one place below it, refresh at
// the bottom. Answers the column's left edge, where the rest of the dialog ends.
constexpr float TEMPLATES_BUTTON_WIDTH = 100;
float TemplatesLayoutButtons(FrameId dialog, const FrameMsgLayout& layout, u32 close, u32 action, u32 open, u32 refresh);
// The dialogs' smallest size: the list's room beside the column, the column's height.
void TemplatesMeasureButtons(FrameId dialog, FrameMsgMeasure& measure, u32 close, u32 action, u32 refresh);

// The notice a dialog shows over its list once the agent it works for left: the coded text
// with the agent's coded name, in red on a tip box, above the other children.
FrameId TemplatesCreateLeftNotice(FrameId dialog, u32 code, u32 text, const char16_t* agentName);

// ---- The manage dialog ----

// The manage dialog's create parameter: the page first shown (ACCOUNT_TEMPLATE_TYPES: skills).
struct TemplatesManageCreateParam {
    u32 type;
};

enum : u32 {
    TEMPLATES_MANAGE_CHILD_PAGES = 0,  // one page per type, the page code being the type
};

// A page's children.
enum : u32 {
    TEMPLATES_MANAGE_CHILD_CLOSE = 0,
    TEMPLATES_MANAGE_CHILD_DELETE = 1,
    TEMPLATES_MANAGE_CHILD_OPEN = 2,  // shown in place of delete while a folder or ".." is selected
    TEMPLATES_MANAGE_CHILD_REFRESH = 3,
    TEMPLATES_MANAGE_CHILD_RENAME = 4,
    TEMPLATES_MANAGE_CHILD_LIST = 5,
    TEMPLATES_MANAGE_CHILD_RENAME_BOX = 6,  // while renaming
};

// The rename box's children.
enum : u32 {
    TEMPLATES_RENAME_CHILD_CANCEL = 0,
    TEMPLATES_RENAME_CHILD_RENAME = 1,
    TEMPLATES_RENAME_CHILD_NAME = 2,
    TEMPLATES_RENAME_CHILD_PROMPT = 3,
};

// The manage dialog: a page per template type, each a template list with close, delete (or
// open for a folder), rename and refresh; deleting and renaming post their results in the chat.
i32 TemplatesManageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// A page of the manage dialog; create parameter: its template type.
i32 TemplatesManagePageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The rename box over a page; create parameter: the template id (not 0).
i32 TemplatesRenameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- The storage menu ----

// The game view's template dialogs by index (UI_MSG_TEMPLATES_DIALOG_IS_SHOWN and _CLOSE): the
// code, load and save dialogs of each type and the manage dialog.
enum : u32 {
    TEMPLATES_DIALOG_CODE_EQUIP = 0,
    TEMPLATES_DIALOG_CODE_SKILL = 1,
    TEMPLATES_DIALOG_LOAD_EQUIP = 2,
    TEMPLATES_DIALOG_LOAD_SKILL = 3,
    TEMPLATES_DIALOG_MANAGE = 4,
    TEMPLATES_DIALOG_SAVE_EQUIP = 5,
    TEMPLATES_DIALOG_SAVE_SKILL = 6,
    TEMPLATES_DIALOGS = 7,
};

enum : u32 {
    TEMPLATES_STORAGE_MSG_SET_AGENT = FRAME_MSG_EX,  // wparam: the agent whose build the menu offers (0: none)
    TEMPLATES_STORAGE_MSG_SET_TYPE = 71,             // wparam: the template type; ACCOUNT_TEMPLATE_TYPES: none
};

// The menu's entries, the values its drop menu notifies.
enum : u32 {
    TEMPLATES_STORAGE_ENTRY_CODE = 0,
    TEMPLATES_STORAGE_ENTRY_LOAD = 1,
    TEMPLATES_STORAGE_ENTRY_MANAGE = 2,
    TEMPLATES_STORAGE_ENTRY_SAVE = 3,
};

// The storage menu beside a window's build: a drop menu offering to load a template onto the
// agent, save its build, manage the stored templates and see its code, each asking the game
// view for the dialog; an entry whose dialog is open (or a load on a game map) is greyed, and
// the open list is rebuilt as dialogs open and close.
i32 TemplatesStorageMenuProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
// The menu's button and its entries' icons: a paint toggle drawn from the menu's art; create
// parameter: a pointer to the icon index, or null.
i32 TemplatesStorageMenuEntryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// ---- The summary ----

// The summary's styles: a code button (child TEMPLATES_SUMMARY_CHILD_CODE) while a build shows;
// passive (no mouse input, the part sized to its content; never with the code button).
enum : u32 {
    TEMPLATES_SUMMARY_STYLE_CODE_BUTTON = 0x1000,
    TEMPLATES_SUMMARY_STYLE_PASSIVE = 0x2000,
};

enum : u32 {
    TEMPLATES_SUMMARY_CHILD_CODE = 0,
    TEMPLATES_SUMMARY_CHILD_SKILL = 1,  // the skill part, while a skill build shows
    TEMPLATES_SUMMARY_CHILD_EQUIP = 2,  // the equipment part, while an equipment build shows
    TEMPLATES_SUMMARY_CHILD_ERROR = 4,  // while the stored template does not read
    TEMPLATES_SUMMARY_CHILD_TITLE = 5,
};

enum : u32 {
    TEMPLATES_SUMMARY_MSG_SET_TITLE = FRAME_MSG_EX,  // wparam: a coded title, or null for none
    TEMPLATES_SUMMARY_MSG_SET_NAME = 71,             // wparam: a plain name, shown from the next update
    TEMPLATES_SUMMARY_MSG_SET_TARGET = 72,           // wparam: the agent the build is judged against (0: none)
    TEMPLATES_SUMMARY_MSG_SHOW_EQUIP = 73,           // wparam: const AccountTemplateDataEquip*
    TEMPLATES_SUMMARY_MSG_SHOW_TEMPLATE = 74,        // wparam: a stored template's id, 0 for none
    TEMPLATES_SUMMARY_MSG_SHOW_SKILL = 75,           // wparam: const AccountTemplateDataSkill*
};

// The summary of one build (a stored template or one given), with its parts.
i32 TemplatesSummaryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 TemplatesSummarySkillProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);
i32 TemplatesSummaryEquipProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam);

// The coded text in the warning colour of the marked-up text control, in a per-thread buffer.
const char16_t* TemplatesWarningText(const char16_t* codedText);
