// The template save dialog: a build (an agent's current one, or one handed over by the code
// dialog) stored as a template file under the template list's current folder and a typed name.
// The name box and the list follow each other: picking a template fills in its name, typing a
// folder's name with a backslash selects the folder, typing a stored name in any case selects
// that template. Saving posts the result in the chat and closes the dialog.
#include <algorithm>
#include <cstring>
#include <string>

#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlEdit.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Items/GmItem.h"
#include "Kx/Ui/Skills/Templates.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// The dialog holds its build by value and m_ready tells whether that build has been read; nothing
// is saved before that. The name box and the list are asked for their state each time, never
// mirrored in members. Whatever changes the name, the selection or the readiness is followed by
// UpdateButtons and UpdateSummary, which derive everything visible from those three. Two
// broadcasts, about the source agent leaving and about its equipment arriving, are taken in the
// frame proc before the normal dispatch. A separate function unpacks the words of a save request
// into the create parameter.
constexpr u32 SAVE_BUTTON_STYLE = 0x20100, SAVE_NAME_STYLE = 0x20100, SAVE_LABEL_STYLE = 0x100;
constexpr u32 SAVE_LABEL_COLOR = 0xFFFFEAB8;
constexpr TextId SAVE_TEXT_CLOSE = 24, SAVE_TEXT_SAVE = 50492, SAVE_TEXT_OPEN_FOLDER = 59775, SAVE_TEXT_UP = 27;
constexpr TextId SAVE_TEXT_REFRESH = 59046, SAVE_TEXT_NAME = 50801, SAVE_TEXT_GONE = 55528, SAVE_TEXT_NONE = 3;
constexpr u32 SAVE_NOTIFY_PRESSED = 6;
constexpr u32 SAVE_SUMMARY_STYLE = 0x100 | TEMPLATES_SUMMARY_STYLE_CODE_BUTTON;
constexpr TextId SAVE_TEXT_TITLE = 8, SAVE_TEXT_SOURCE_SKILLS = 58904, SAVE_TEXT_SOURCE_EQUIP = 58903;
// The height the list keeps before the summary gets any; see OnLayout.
constexpr float SAVE_LIST_MIN_HEIGHT = 120;
// Build sizes counted in 32-bit words, the unit in which TemplatesSaveParamFromWords receives
// them.
constexpr u32 SAVE_SKILL_WORDS = sizeof(AccountTemplateDataSkill) / 4, SAVE_EQUIP_WORDS = sizeof(AccountTemplateDataEquip) / 4;

class CTemplatesSave final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        ASSERTMSG(createParam, "msg.createParam");
        // The struct belongs to the caller, so all that is needed later is copied into members
        // here.
        const auto& param = *reinterpret_cast<const TemplatesSaveCreateParam*>(createParam);
        m_type = param.type;
        m_source = param.sourceAgent;
        ASSERTMSG(m_type < ACCOUNT_TEMPLATE_TYPES, "m_templateType < ACCOUNT_TEMPLATE_TYPES");
        // A non-zero source means the build is read from that agent and the one in the parameter
        // is ignored. Zero means the parameter carries the build.
        if (m_source) {
            const char16_t* name = GmProcs().charAgentGetName(m_source);
            // Kept as a copy because the name is still needed for the notice after the agent has
            // left. An agent without a name gets text 3.
            m_sourceName = name ? name : TextEncodeId(SAVE_TEXT_NONE);
            // An agent's equipment is its PvP equipment description, which may still be on its
            // way: the dialog then waits for it (OnEquipSpec) and cannot save.
            if (m_type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
                TemplatesSkillDataFromAgent(m_source, &m_skill);
                m_ready = true;
            } else {
                // False means the description is not there yet. The dialog still opens, with save
                // disabled.
                m_ready = TemplatesEquipDataFromAgent(m_source, &m_equip);
            }
        } else {
            // Both builds are copied, but only the one that matches m_type is looked at
            // afterwards.
            m_skill = param.skill;
            m_equip = param.equip;
            m_ready = true;
        }

        Button(TEMPLATES_SAVE_CHILD_CLOSE, SAVE_TEXT_CLOSE);
        Button(TEMPLATES_SAVE_CHILD_SAVE, SAVE_TEXT_SAVE);
        Button(TEMPLATES_SAVE_CHILD_OPEN, SAVE_TEXT_OPEN_FOLDER);
        const FrameId name = FrameCreate(m_frameId, SAVE_NAME_STYLE, TEMPLATES_SAVE_CHILD_NAME, UiCtlEditProc, 0, nullptr);
        FrameSendMessage(name, CTL_EDIT_MSG_SET_MAX_CHARS, TEMPLATES_PATH_CHARS, 0);
        const FrameId list = FrameCreate(m_frameId, 0, TEMPLATES_SAVE_CHILD_LIST, TemplatesListProc, 0, nullptr);
        // The list is created without a type and gets it by this message.
        FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_TYPE, m_type, 0);
        Button(TEMPLATES_SAVE_CHILD_REFRESH, SAVE_TEXT_REFRESH);
        const FrameId label =
            FrameCreate(m_frameId, SAVE_LABEL_STYLE, TEMPLATES_SAVE_CHILD_NAME_LABEL, CtlTextProc, 0, nullptr);
        CtlTextSetText(label, TextEncodeId(SAVE_TEXT_NAME));
        CtlTextSetColor(label, SAVE_LABEL_COLOR);
        FrameCreate(m_frameId, SAVE_SUMMARY_STYLE, TEMPLATES_SAVE_CHILD_SUMMARY, TemplatesSummaryProc, 0, nullptr);
        // Both updates query the name box and the list and write to the buttons and the summary,
        // so they run only once all of these children exist.
        UpdateButtons();
        UpdateSummary();
        // The two broadcasts reach TemplatesSaveProc as messages of their own, not OnNotify.
        FrameRegisterBroadcast(m_frameId, UI_MSG_HERO_DEACTIVATE);
        FrameRegisterBroadcast(m_frameId, UI_MSG_ITEM_EQUIP_SPEC);
    }

    void OnNotify(const NotifyParams& n) override {
        switch (n.childId) {
            case TEMPLATES_SAVE_CHILD_CLOSE:
                if (n.notifyId == SAVE_NOTIFY_PRESSED)
                    FrameDestroy(m_frameId);
                return;
            case TEMPLATES_SAVE_CHILD_OPEN:
                if (n.notifyId == SAVE_NOTIFY_PRESSED) {
                    // The list moves to the other folder first; the updates then read the
                    // selection it has there.
                    FrameSendMessage(List(), TEMPLATES_LIST_MSG_ENTER_SELECTED, 0, 0);
                    UpdateButtons();
                    UpdateSummary();
                }
                return;
            case TEMPLATES_SAVE_CHILD_SAVE:
                // Save refuses without a ready build or a name, and the dialog then stays open.
                if (n.notifyId == SAVE_NOTIFY_PRESSED && Save())
                    FrameDestroy(m_frameId);
                return;
            case TEMPLATES_SAVE_CHILD_REFRESH:
                if (n.notifyId == SAVE_NOTIFY_PRESSED)
                    FrameSendMessage(List(), TEMPLATES_LIST_MSG_REFRESH, 0, 0);
                return;
            case TEMPLATES_SAVE_CHILD_NAME:
                // Enter presses whichever of save and open is visible, so after picking a folder
                // it opens the folder. Escape only takes the focus away and does not close the
                // dialog.
                if (n.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                    NameChanged();
                else if (n.notifyId == CTL_EDIT_NOTIFY_ENTER)
                    Press(FrameIsShown(Child(TEMPLATES_SAVE_CHILD_SAVE)) ? TEMPLATES_SAVE_CHILD_SAVE
                                                                          : TEMPLATES_SAVE_CHILD_OPEN);
                else if (n.notifyId == CTL_EDIT_NOTIFY_ESCAPE)
                    FrameSetFocus(0);
                return;
            case TEMPLATES_SAVE_CHILD_LIST:
                if (n.notifyId == TEMPLATES_LIST_NOTIFY_LEFT) {
                    UpdateButtons();
                    UpdateSummary();
                } else if (n.notifyId == TEMPLATES_LIST_NOTIFY_OPEN) {
                    // The list's open notice counts as a press of save.
                    Press(TEMPLATES_SAVE_CHILD_SAVE);
                } else if (n.notifyId == TEMPLATES_LIST_NOTIFY_SELECTED && n.data) {
                    const auto& s = *reinterpret_cast<const TemplatesListSelection*>(n.data);
                    // A template such as {7, 1} puts its name in the box and a folder such as {5,
                    // 0} empties it. The ".." entry {0, 0} and the empty selection {0, 1} leave
                    // the text alone. NameChanged selects {0, 1} when nothing matches, so emptying
                    // the box for that case could wipe a name still being typed.
                    if (s.isTemplate && s.id)
                        SetName(AccountCliTemplateGetName(s.id));
                    else if (!s.isTemplate && s.id)
                        SetName(u"");
                    UpdateButtons();
                    UpdateSummary();
                }
                return;
            default:
                return;
        }
    }

    // The buttons in a column at the right; the label and the name box side by side at the
    // top, the list below them.
    void OnLayout(const FrameMsgLayout& layout) override {
        // The helper places the button column and returns its left edge; everything else has to
        // fit between 0 and x.
        const float x = TemplatesLayoutButtons(m_frameId, layout, TEMPLATES_SAVE_CHILD_CLOSE, TEMPLATES_SAVE_CHILD_SAVE,
                                               TEMPLATES_SAVE_CHILD_OPEN, TEMPLATES_SAVE_CHILD_REFRESH);
        const FrameId label = Child(TEMPLATES_SAVE_CHILD_NAME_LABEL), name = Child(TEMPLATES_SAVE_CHILD_NAME);
        // The label gets the width it asks for and the name box the rest, which is clamped at 0 in
        // a narrow window.
        const FrameVec2 l = FrameMeasure(label, {x, layout.clientHeight});
        const float boxWidth = std::max(x - l.x, 0.0f);
        const FrameVec2 b = FrameMeasure(name, {boxWidth, layout.clientHeight});
        // y grows upwards: the name row at the top, the summary below it, the list in the rest.
        const float top = std::max(l.y, b.y), row = std::max(layout.clientHeight - top, 0.0f);
        // Both share the taller of the two heights. With a client 300 high, a label of 20 and a
        // box of 24, the row is 24 high and starts at 276.
        FrameSetRect(label, {0, row}, {l.x, top});
        FrameSetRect(name, {l.x, row}, {boxWidth, top});
        const FrameId summary = Child(TEMPLATES_SAVE_CHILD_SUMMARY);
        // The summary gets the height it wants, but only from what is left once the list has its
        // 120. With row = 276 there are 156 to spare: a summary wanting 200 gets 156 and the list
        // 120, one wanting 100 gets 100 and the list 176. With row = 100 the summary gets nothing
        // and the list all 100.
        const float sh = std::min(std::max(row - SAVE_LIST_MIN_HEIGHT, 0.0f), FrameMeasure(summary, {x, 0}).y);
        FrameSetRect(summary, {0, row - sh}, {x, sh});
        FrameSetRect(List(), {0, 0}, {x, row - sh});
        // Exists only after the source left before its build was read; it covers exactly the
        // list's area.
        if (const FrameId gone = Child(TEMPLATES_SAVE_CHILD_GONE))
            FrameSetRect(gone, {0, 0}, {x, row - sh});
    }
    // Only the button column sets the measured size. Open is not passed because it takes save's
    // place.
    void OnMeasure(FrameMsgMeasure& measure) override {
        TemplatesMeasureButtons(m_frameId, measure, TEMPLATES_SAVE_CHILD_CLOSE, TEMPLATES_SAVE_CHILD_SAVE,
                                TEMPLATES_SAVE_CHILD_REFRESH);
    }

    // The source agent's PvP equipment arrived for the inventory.
    void OnEquipSpec(u32 inventory) {
        // The broadcast may be about any inventory, so it counts only for an equipment dialog
        // still waiting for this source. Once a build is read, later descriptions are ignored and
        // the build stays as it was.
        if (m_ready || !m_source || m_type != ACCOUNT_TEMPLATE_TYPE_EQUIP ||
            GmItemGetAgentInventory(m_source) != inventory)
            return;
        // This may fail again; the dialog then goes on waiting for the next broadcast.
        m_ready = TemplatesEquipDataFromAgent(m_source, &m_equip);
        UpdateButtons();
        UpdateSummary();
    }

    // The source left: a build not read yet never will be; one that was can still be saved.
    void OnHeroLeft(u32 agent) {
        if (!m_source || agent != m_source)
            return;
        // From here on the agent is not asked again, and OnEquipSpec turns away later descriptions
        // because of the zero.
        m_source = 0;
        if (m_ready)
            return;
        // Uses the stored name, since the agent can no longer be asked for it.
        TemplatesCreateLeftNotice(m_frameId, TEMPLATES_SAVE_CHILD_GONE, SAVE_TEXT_GONE, m_sourceName.c_str());
        FrameSendMessage(List(), TEMPLATES_LIST_MSG_SET_TARGET, 0, 0);
        // m_ready stays false for good now, so save remains disabled.
        UpdateButtons();
        UpdateSummary();
    }

private:
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    FrameId List() const { return Child(TEMPLATES_SAVE_CHILD_LIST); }
    void Button(u32 code, TextId text) {
        FrameCreate(m_frameId, SAVE_BUTTON_STYLE, code, UiCtlBtnProc, (uintptr_t)TextEncodeId(text), nullptr);
    }
    // Sends a click to the button and does not call Save itself, so keyboard and list take the
    // same route through OnNotify as the mouse.
    void Press(u32 code) { FrameSendMessage(Child(code), CTL_BTN_MSG_CLICK, 0, 0); }
    std::u16string Name() const {
        char16_t text[TEMPLATES_PATH_CHARS] = {};
        FrameSendMessage(Child(TEMPLATES_SAVE_CHILD_NAME), CTL_EDIT_MSG_GET_TEXT, TEMPLATES_PATH_CHARS, (uintptr_t)text);
        return text;
    }
    void SetName(const char16_t* text) {
        // A template without a stored name gives null, which is sent as an empty text.
        FrameSendMessage(Child(TEMPLATES_SAVE_CHILD_NAME), CTL_EDIT_MSG_SET_TEXT, (uintptr_t)(text ? text : u""), 0);
    }
    // The folder the list shows now, asked for each time because the user can move through folders
    // while the dialog is open. It stays empty if the list does not answer.
    std::u16string Path() const {
        char16_t path[TEMPLATES_PATH_CHARS] = {};
        FrameSendMessage(List(), TEMPLATES_LIST_MSG_GET_PATH, (uintptr_t)path, 0);
        return path;
    }
    TemplatesListSelection Selection() const {
        // {0, 1} stands for no selection, and it is the result if the list writes nothing.
        TemplatesListSelection s{0, 1};
        FrameSendMessage(List(), TEMPLATES_LIST_MSG_GET_SELECTION, (uintptr_t)&s, 0);
        return s;
    }
    // The list gets the address of the caller's struct, often a temporary, so it is good only for
    // the duration of the message.
    void Select(const TemplatesListSelection& s) { FrameSendMessage(List(), TEMPLATES_LIST_MSG_SELECT, (uintptr_t)&s, 0); }

    // Save is shown unless a folder or ".." is selected, and enabled for a ready build and a
    // name; open takes its place for a folder.
    void UpdateButtons() {
        const FrameId save = Child(TEMPLATES_SAVE_CHILD_SAVE), open = Child(TEMPLATES_SAVE_CHILD_OPEN);
        const TemplatesListSelection s = Selection();
        // Depends on m_ready too: while the build is unread, selecting a folder keeps save in
        // place, disabled, and open hidden. With a ready build, {5, 0} shows open with the folder
        // text and {0, 0} with the text for going up.
        if (m_ready && !s.isTemplate) {
            CtlBtnSetText(open, TextEncodeId(s.id ? SAVE_TEXT_OPEN_FOLDER : SAVE_TEXT_UP));
            FrameShow(open, true);
            FrameShow(save, false);
            return;
        }
        FrameShow(save, true);
        FrameShow(open, false);
        // Name is read from the box, so this has to run after any SetName of the same step.
        FrameEnable(save, m_ready && !Name().empty());
    }

    // The summary: titled by the name typed, else by the source's build, else text 3; the
    // build once it is read.
    void UpdateSummary() {
        const FrameId summary = Child(TEMPLATES_SAVE_CHILD_SUMMARY);
        const std::u16string name = Name();
        std::u16string title;
        // The typed name goes in as a literal. m_sourceName may itself be an encoded text id, so
        // it goes in as a segment.
        if (!name.empty())
            title = TextEncode(SAVE_TEXT_TITLE, TEXT_PARAM_LITERAL1, name.c_str(), 0u);
        else if (m_source)
            title = TextEncode(m_type == ACCOUNT_TEMPLATE_TYPE_SKILL ? SAVE_TEXT_SOURCE_SKILLS : SAVE_TEXT_SOURCE_EQUIP,
                               TEXT_PARAM_SEGMENT1, m_sourceName.c_str(), 0u);
        else
            title = TextEncodeId(SAVE_TEXT_NONE);
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_TITLE, (uintptr_t)title.c_str(), 0);
        // Template id 0 leaves the summary without a build. Otherwise it is given the address of a
        // member, which lives as long as the dialog.
        if (!m_ready)
            FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SHOW_TEMPLATE, 0, 0);
        else if (m_type == ACCOUNT_TEMPLATE_TYPE_SKILL)
            FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SHOW_SKILL, (uintptr_t)&m_skill, 0);
        else
            FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SHOW_EQUIP, (uintptr_t)&m_equip, 0);
    }

    // The name box names a folder ("name\"), ".." ("..\"), or a template of the current folder.
    void NameChanged() {
        const std::u16string name = Name(), path = Path();
        TemplatesListEntry entry;
        // The entry is filled in only when this returns true, so it is not read in the other
        // branch.
        if (TemplatesSaveNameSelects(m_type, path.c_str(), name.c_str(), &entry)) {
            if (entry.kind == TEMPLATES_ENTRY_TEMPLATE) {
                Select({entry.id, 1});
            } else {
                // Covers a folder and "..", for which the id is 0. The typed text has done its
                // work by then and is cleared, so that it does not become a template name: typing
                // "builds\" selects that folder and leaves an empty box.
                Select({entry.id, 0});
                SetName(u"");
            }
        } else {
            // No match means a new name. Dropping the selection brings save back if a folder had
            // hidden it.
            Select({0, 1});
        }
        UpdateButtons();
        UpdateSummary();
    }

    // True means that the save was carried out as a call, not that a file was written; the dialog
    // closes on it either way.
    bool Save() {
        const std::u16string name = Name();
        // Checked here as well as in UpdateButtons, because Enter and the list's open notice also
        // lead here.
        if (!m_ready || name.empty())
            return false;
        const std::u16string path = Path();
        if (m_type == ACCOUNT_TEMPLATE_TYPE_SKILL)
            TemplatesSaveSkill(path.c_str(), name.c_str(), m_skill);
        else
            TemplatesSaveEquip(path.c_str(), name.c_str(), m_equip);
        return true;
    }

    // Zero when the build was handed over, and again once the source has left.
    u32 m_source = 0;
    std::u16string m_sourceName;
    u32 m_type = ACCOUNT_TEMPLATE_TYPES;
    // Goes from false to true at most once and is never reset, so a build that was read outlives
    // its source.
    bool m_ready = false;
    AccountTemplateDataEquip m_equip{};
    AccountTemplateDataSkill m_skill{};
};

}  // namespace

// The words are {type, agent, build...}. The result is to be used only when this returns true: one
// refusal leaves param untouched, the other has already cleared and partly filled it.
bool TemplatesSaveParamFromWords(const uintptr_t* words, u32 count, TemplatesSaveCreateParam* param) {
    // The count is checked before the words are read, so words[1] below exists.
    if (!words || count < 2 || words[0] >= ACCOUNT_TEMPLATE_TYPES)
        return false;
    const bool skill = words[0] == ACCOUNT_TEMPLATE_TYPE_SKILL;
    const u32 need = skill ? SAVE_SKILL_WORDS : SAVE_EQUIP_WORDS;
    *param = {};
    param->type = (u32)words[0];
    param->sourceAgent = (u32)words[1];
    // Further words are neither read nor counted here, so a sender may leave them zero.
    if (param->sourceAgent)
        return true;  // the agent's own build is read
    // Without an agent the build must be complete: exactly two words plus the size of this type's
    // build, no more and no fewer.
    if (count != 2 + need)
        return false;
    // Each 32-bit word of the build arrives in a uintptr_t of its own, which is wider on a 64-bit
    // platform. The loop packs them tightly first; copying straight from words would put gaps into
    // the struct.
    u32 build[std::max(SAVE_SKILL_WORDS, SAVE_EQUIP_WORDS)] = {};
    for (u32 i = 0; i < need; ++i)
        build[i] = (u32)words[2 + i];
    if (skill)
        std::memcpy(&param->skill, build, sizeof param->skill);
    else
        std::memcpy(&param->equip, build, sizeof param->equip);
    return true;
}

i32 TemplatesSaveProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The two broadcasts end here and are not passed to the instance proc. A null record is
    // ignored.
    if (hdr.msgId == UI_MSG_HERO_DEACTIVATE) {
        // A copy of the hero's active record, whose second word is its agent.
        if (wparam)
            UiCtlInstanceGet<CTemplatesSave>(hdr)->OnHeroLeft(reinterpret_cast<const CharCliHeroActive*>(wparam)->agent);
        return 0;
    }
    if (hdr.msgId == UI_MSG_ITEM_EQUIP_SPEC) {  // {inventory}
        // wparam is an array of words and lparam its length, so the length is checked before the
        // first word is read.
        if (wparam && lparam >= 1)
            UiCtlInstanceGet<CTemplatesSave>(hdr)->OnEquipSpec((u32)reinterpret_cast<const uintptr_t*>(wparam)[0]);
        return 0;
    }
    return UiCtlInstanceProc<CTemplatesSave>(hdr, wparam, lparam);
}
