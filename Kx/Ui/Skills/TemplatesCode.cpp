// The template code dialog: a build as its code text and a code text back into a build. One
// window serves both template types. It shows the current build of an agent (the controlled
// character, whose default name it proposes, or a hero) or decodes the code it was given, and
// re-decodes whenever either box changes; the build it holds can be applied to the controlled
// character, handed to the save dialog or posted to the chat line as "[name;code]".
#include <algorithm>
#include <cstring>
#include <string>

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlEdit.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Items/GmItem.h"
#include "Kx/Ui/Skills/Templates.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 BUTTON_STYLE = 0x20300, LABEL_STYLE = 0x20300, CODE_STYLE = 0x300, NAME_STYLE = 0x20300;
constexpr TextId TEXT_CLOSE = 24, TEXT_APPLY = 50491, TEXT_SAVE = 50492, TEXT_POST = 59954;
constexpr TextId TEXT_CODE_LABEL = 59956, TEXT_NAME_LABEL = 50801;
constexpr TextId TEXT_DEFAULT_NAME_SKILL = 44160, TEXT_DEFAULT_NAME_EQUIP = 59955;
constexpr TextId TEXT_SOURCE_SKILLS = 58904, TEXT_SOURCE_EQUIP = 58903, TEXT_NO_NAME = 3;
constexpr u32 SUMMARY_STYLE = 0x300;
// Key given to FrameDecodeText in ShowData and checked in OnTextDecoded, so that only the default
// name's text lands in the name box.
constexpr u32 DECODE_NAME = 5;
constexpr u32 NOTIFY_PRESSED = 6;
constexpr u32 BOX_CHARS = 1024;  // a code is far shorter; the name keeps TEMPLATES_NAME_CHARS
constexpr float BOX_WIDTH = 300, BUTTON_WIDTH = 100;

// The held build is filled in two ways: ShowData takes it from the source agent and writes its
// code into the box, and Parse decodes it from the box. Both finish in UpdateButtons, which sets
// m_valid, the buttons and the summary together, so these three should not be changed separately.
class CTemplatesCode final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        ASSERT(createParam);
        const auto& param = *reinterpret_cast<const TemplatesCodeCreateParam*>(createParam);
        m_type = param.type;
        ASSERT(m_type < ACCOUNT_TEMPLATE_TYPES);
        m_sourceAgent = param.sourceAgent;

        // The children must exist before the build is filled in at the end, because ShowData and
        // Parse reach them by their codes.
        Button(TEMPLATES_CODE_CHILD_CLOSE, TEXT_CLOSE);
        Button(TEMPLATES_CODE_CHILD_APPLY, TEXT_APPLY);
        Button(TEMPLATES_CODE_CHILD_SAVE, TEXT_SAVE);
        Button(TEMPLATES_CODE_CHILD_POST, TEXT_POST);
        Label(TEMPLATES_CODE_CHILD_CODE_LABEL, TEXT_CODE_LABEL);
        Label(TEMPLATES_CODE_CHILD_NAME_LABEL, TEXT_NAME_LABEL);
        Box(TEMPLATES_CODE_CHILD_CODE, CODE_STYLE, BOX_CHARS);
        Box(TEMPLATES_CODE_CHILD_NAME, NAME_STYLE, TEMPLATES_NAME_CHARS + 1);
        const FrameId summary =
            FrameCreate(m_frameId, SUMMARY_STYLE, TEMPLATES_CODE_CHILD_SUMMARY, TemplatesSummaryProc, 0, nullptr);
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_TARGET, m_sourceAgent, 0);
        // Without a source agent the summary gets the name that came with the code; with one,
        // UpdateSummary builds a title from the agent's name instead.
        if (!m_sourceAgent)
            FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_NAME, (uintptr_t)param.name, 0);

        if (m_sourceAgent) {
            // An equipment build is the agent's PvP equipment description, which may still be
            // on its way: the dialog stays empty until it arrives (OnEquipSpec).
            if (m_type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
                TemplatesSkillDataFromAgent(m_sourceAgent, &m_skill);
                m_ready = true;
            } else {
                // While this is false, ShowData returns without doing anything and m_valid stays
                // false, so pressing Apply, Save or Post has no effect.
                m_ready = TemplatesEquipDataFromAgent(m_sourceAgent, &m_equip);
            }
            ShowData();
        } else {
            // Both boxes are filled before Parse, which reads the code for the build and the name
            // to decide whether posting is possible.
            SetBox(TEMPLATES_CODE_CHILD_NAME, param.name);
            SetBox(TEMPLATES_CODE_CHILD_CODE, param.code);
            Parse();
        }
        // Both broadcasts arrive in TemplatesCodeProc, which passes them to OnMembershipLock and
        // OnEquipSpec itself.
        FrameRegisterBroadcast(m_frameId, UI_MSG_PARTY_MEMBERSHIP_LOCK);
        FrameRegisterBroadcast(m_frameId, UI_MSG_ITEM_EQUIP_SPEC);
    }

    void OnNotify(const NotifyParams& n) override {
        if (n.notifyId != NOTIFY_PRESSED)  // a button's press, a box's text change
            return;
        switch (n.childId) {
            case TEMPLATES_CODE_CHILD_CLOSE:
                FrameDestroy(m_frameId);
                return;
            case TEMPLATES_CODE_CHILD_APPLY:
                Apply();
                return;
            case TEMPLATES_CODE_CHILD_SAVE:
                Save();
                return;
            case TEMPLATES_CODE_CHILD_POST:
                Post();
                return;
            // A changed name does not alter the build, but it goes through Parse too, since
            // UpdateButtons is where the Post button follows the name box.
            case TEMPLATES_CODE_CHILD_CODE:
            case TEMPLATES_CODE_CHILD_NAME:
                Parse();
                return;
            default:
                return;
        }
    }

    void OnTextDecoded(const FrameTextDecoded& text) override {
        if (text.key != DECODE_NAME)
            return;
        SetBox(TEMPLATES_CODE_CHILD_NAME, text.text);
        Parse();  // posting waits for a name
    }

    // Top to bottom (y grows upwards): the summary, the name row, the code row, the buttons.
    void OnLayout(const FrameMsgLayout& layout) override {
        const float gap = FrameGetFontHeight(m_frameId) / 2;
        const FrameId summary = Child(TEMPLATES_CODE_CHILD_SUMMARY);
        // The summary is measured at SummaryWidth but placed across the full client width: in a
        // window 400 wide, a skill summary gets the height it needs at 300.
        const float sh = FrameMeasure(summary, {SummaryWidth(layout.clientWidth), 0}).y;
        FrameSetRect(summary, {0, layout.clientHeight - sh}, {layout.clientWidth, sh});
        float y = layout.clientHeight - sh - gap;
        // Row returns the bottom edge of what it placed, and one gap below that is the top of the
        // next row. With a client height of 300, a summary of 120 and a gap of 8, the name row
        // starts at 172; if it is 24 high it ends at 148, and the code row starts at 140.
        y = Row(y, layout.clientWidth, TEMPLATES_CODE_CHILD_NAME_LABEL, TEMPLATES_CODE_CHILD_NAME) - gap;
        y = Row(y, layout.clientWidth, TEMPLATES_CODE_CHILD_CODE_LABEL, TEMPLATES_CODE_CHILD_CODE) - gap;
        float x = 0, height = 0;
        for (const u32 code :
             {TEMPLATES_CODE_CHILD_CLOSE, TEMPLATES_CODE_CHILD_SAVE, TEMPLATES_CODE_CHILD_APPLY}) {
            const FrameId button = Child(code);
            const float h = FrameMeasure(button, {BUTTON_WIDTH, layout.clientHeight}).y;
            // The buttons hang from y, and the clamp keeps their bottom edge at 0 or above when
            // the window is too short.
            FrameSetRect(button, {x, std::max(y - h, 0.0f)}, {BUTTON_WIDTH, h});
            x += BUTTON_WIDTH;
            height = std::max(height, h);
        }
        const FrameId post = Child(TEMPLATES_CODE_CHILD_POST);
        const FrameVec2 size = FrameMeasure(post, {layout.clientWidth, layout.clientHeight});
        const float width = std::max(size.x, BUTTON_WIDTH), h = std::max(size.y, height);
        // Post sits at the right edge unless that would cover the other three, which end at 300.
        // At a client width of 500 a button 140 wide starts at 360; at 400 it would start at 260,
        // so it is pushed to 300.
        FrameSetRect(post, {std::max(x, layout.clientWidth - width), std::max(y - h, 0.0f)}, {width, h});
    }

    // This has to add up the same pieces as OnLayout: summary, two rows, the buttons and three
    // gaps. With a summary of 120, rows of 24, buttons of 20 and a gap of 8 the height is 212.
    void OnMeasure(FrameMsgMeasure& measure) override {
        const float gap = FrameGetFontHeight(m_frameId) / 2;
        // Four buttons side by side set the minimum of 400. A row only widens it when its label is
        // wider than 100: a label of 130 gives 430.
        float width = 4 * BUTTON_WIDTH, height = 0;
        for (const auto& [label, box] :
             {std::pair{TEMPLATES_CODE_CHILD_NAME_LABEL, TEMPLATES_CODE_CHILD_NAME},
              std::pair{TEMPLATES_CODE_CHILD_CODE_LABEL, TEMPLATES_CODE_CHILD_CODE}}) {
            const FrameVec2 l = FrameMeasure(Child(label), {measure.maxWidth, measure.maxHeight});
            const FrameVec2 b = FrameMeasure(Child(box), {BOX_WIDTH, measure.maxHeight});
            width = std::max(width, l.x + BOX_WIDTH);
            height += std::max(l.y, b.y) + gap;
        }
        height += FrameMeasure(Child(TEMPLATES_CODE_CHILD_CLOSE), {BUTTON_WIDTH, measure.maxHeight}).y;
        // The summary is measured last because its height depends on the final width, which the
        // labels may have raised.
        height += FrameMeasure(Child(TEMPLATES_CODE_CHILD_SUMMARY), {SummaryWidth(width), 0}).y + gap;
        measure.answer[0] = width;
        measure.answer[1] = height;
    }

    // The lock bears on CanApply, and Parse leads to UpdateButtons, which asks it again.
    void OnMembershipLock() { Parse(); }

    // The source agent's PvP equipment arrived for the inventory.
    void OnEquipSpec(u32 inventory) {
        // Once m_ready is set, the dialog holds the agent's build or a code read from the box, and
        // a later equipment message must not replace it.
        if (m_ready || !m_sourceAgent || m_type != ACCOUNT_TEMPLATE_TYPE_EQUIP ||
            GmItemGetAgentInventory(m_sourceAgent) != inventory)
            return;
        // The data may still be incomplete. ShowData then does nothing, and the next message for
        // this inventory tries again.
        m_ready = TemplatesEquipDataFromAgent(m_sourceAgent, &m_equip);
        ShowData();
    }

private:
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }

    void Button(u32 code, TextId text) {
        FrameCreate(m_frameId, BUTTON_STYLE, code, UiCtlBtnProc, (uintptr_t)TextEncodeId(text), nullptr);
    }
    void Label(u32 code, TextId text) {
        CtlTextSetText(FrameCreate(m_frameId, LABEL_STYLE, code, CtlTextProc, 0, nullptr),
                       TextEncodeId(text));
    }
    void Box(u32 code, u32 style, u32 chars) {
        const FrameId box = FrameCreate(m_frameId, style, code, UiCtlEditProc, 0, nullptr);
        FrameSendMessage(box, CTL_EDIT_MSG_SET_MAX_CHARS, chars, 0);
    }
    // A null text empties the box, which is how a missing name or code from the create parameters
    // is shown.
    void SetBox(u32 code, const char16_t* text) {
        FrameSendMessage(Child(code), CTL_EDIT_MSG_SET_TEXT, (uintptr_t)(text ? text : u""), 0);
    }
    std::u16string BoxText(u32 code, u32 chars) const {
        // The buffer has one extra character for the terminator and starts out as all nulls, so
        // the length search below always finds an end, even if the box writes nothing.
        std::u16string text(chars + 1, u'\0');
        FrameSendMessage(Child(code), CTL_EDIT_MSG_GET_TEXT, chars + 1, (uintptr_t)text.data());
        text.resize(std::char_traits<char16_t>::length(text.c_str()));
        return text;
    }

    // A label with its box 300 wide beside it, below the top y; the row's bottom.
    float Row(float y, float width, u32 label, u32 box) {
        // The huge height leaves the measurement unlimited in that direction, so the label and box
        // report the height they want.
        const FrameVec2 l = FrameMeasure(Child(label), {width, 1e6f});
        // The box takes what the label leaves, up to 300: a row 250 wide with a label of 60 gives
        // it 190, and a label wider than the row gives it 0 rather than a negative width.
        const float boxWidth = std::min(BOX_WIDTH, std::max(0.0f, width - l.x));
        const FrameVec2 b = FrameMeasure(Child(box), {boxWidth, 1e6f});
        // The taller of the two sets the height for both, so label and box share the same top and
        // bottom edges.
        const float height = std::max(l.y, b.y), bottom = std::max(y - height, 0.0f);
        FrameSetRect(Child(label), {0, bottom}, {l.x, height});
        FrameSetRect(Child(box), {l.x, bottom}, {boxWidth, height});
        return bottom;
    }
    // A skill summary is measured at most a box's width wide.
    float SummaryWidth(float width) const {
        return m_type == ACCOUNT_TEMPLATE_TYPE_SKILL ? std::min(width, BOX_WIDTH) : width;
    }

    // The summary: titled by the source's build when there is a source, showing the held build
    // while it is valid.
    void UpdateSummary() {
        const FrameId summary = Child(TEMPLATES_CODE_CHILD_SUMMARY);
        if (m_sourceAgent) {
            const char16_t* name = GmProcs().charAgentGetName(m_sourceAgent);
            // The agent's name is coded text itself and is nested as a segment in the title, which
            // is why the fallback is coded too.
            const std::u16string coded = name ? name : TextEncodeId(TEXT_NO_NAME);
            const std::u16string title =
                TextEncode(m_type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TEXT_SOURCE_SKILLS : TEXT_SOURCE_EQUIP,
                           TEXT_PARAM_SEGMENT1, coded.c_str(), 0u);
            FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_TITLE, (uintptr_t)title.c_str(), 0);
        }
        // Template ids are nonzero, so 0 here asks for no template at all.
        if (!m_valid)
            FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SHOW_TEMPLATE, 0, 0);
        else if (m_type == ACCOUNT_TEMPLATE_TYPE_SKILL)
            FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SHOW_SKILL, (uintptr_t)&m_skill, 0);
        else
            FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SHOW_EQUIP, (uintptr_t)&m_equip, 0);
    }

    void ShowData() {
        if (!m_ready)
            return;
        std::u16string code;
        if (m_type == ACCOUNT_TEMPLATE_TYPE_SKILL)
            AccountCliTemplateSkillEncode(m_skill, &code);
        else
            AccountCliTemplateEquipEncode(m_equip, &code);
        SetBox(TEMPLATES_CODE_CHILD_CODE, code.c_str());
        // A hero's build gets no default name, nor a character whose name has not arrived.
        const char16_t* name = m_sourceAgent == GmProcs().charGetControlledAgent()
                                   ? GmProcs().charAgentGetName(m_sourceAgent)
                                   : nullptr;
        if (name) {
            const TextId text =
                m_type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TEXT_DEFAULT_NAME_SKILL : TEXT_DEFAULT_NAME_EQUIP;
            // The decoded name comes back through OnTextDecoded, which fills the name box and
            // calls Parse; that call is what enables Post.
            FrameDecodeText(m_frameId, TextEncode(text, TEXT_PARAM_SEGMENT1, name, 0u), DECODE_NAME);
        }
        // The build came from the agent and not from the box, so it counts as valid without being
        // decoded.
        UpdateButtons(true);
    }

    void Parse() {
        const std::u16string code = BoxText(TEMPLATES_CODE_CHILD_CODE, BOX_CHARS);
        u32 result = TEMPLATE_RESULT_OK;
        // The decoders write straight into the held build. Whatever a failed attempt leaves there
        // is cleared by UpdateButtons, so the two calls belong together.
        const bool valid = m_type == ACCOUNT_TEMPLATE_TYPE_SKILL
                               ? AccountCliTemplateSkillDecode(code.c_str(), &m_skill, &result)
                               : AccountCliTemplateEquipDecode(code.c_str(), &m_equip, &result);
        UpdateButtons(valid);
        // From here on the box decides what the dialog holds, and OnEquipSpec no longer overwrites
        // it with the agent's equipment.
        m_ready = true;
    }

    // Whether the held build can be applied to the controlled character: a build that fits
    // it, a skill build not while the party's membership is locked.
    bool CanApply() const {
        const u32 agent = GmProcs().charGetControlledAgent();
        if (m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP)
            return agent && TemplatesEquipmentCanApply(agent, m_equip, nullptr, nullptr);
        return TemplatesSkillsCanApply(agent, m_skill, nullptr) && !GmProcs().partyIsMembershipLocked();
    }

    void UpdateButtons(bool valid) {
        // Testing valid first means CanApply never judges the remains of a failed decode.
        FrameEnable(Child(TEMPLATES_CODE_CHILD_APPLY), valid && CanApply());
        FrameEnable(Child(TEMPLATES_CODE_CHILD_SAVE), valid);
        // One character is enough to know that there is a name, so no more is read here; Post
        // fetches the full text.
        FrameEnable(Child(TEMPLATES_CODE_CHILD_POST),
                    valid && !BoxText(TEMPLATES_CODE_CHILD_NAME, 1).empty());
        m_valid = valid;
        if (!valid) {
            // Both builds are cleared so that nothing of the previous code lingers. The box keeps
            // its text, so a half-typed code can be finished.
            m_skill = {};
            m_equip = {};
        }
        // The summary comes last because it reads m_valid and the build set above.
        UpdateSummary();
    }

    void Apply() {
        // The button's state dates from the last UpdateButtons call, and the controlled agent or
        // the lock may have changed since, so the conditions are checked again at the press.
        if (!m_valid || !CanApply())
            return;
        if (m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP)
            TemplatesEquipmentApply(GmProcs().charGetControlledAgent(), m_equip);
        else
            TemplatesSkillsApply(GmProcs().charGetControlledAgent(), m_skill);
    }

    void Save() {
        if (!m_valid)
            return;
        // The build travels as 32-bit words, one per message word. Both structs therefore have to
        // remain plain copyable data with a size divisible by 4; otherwise the memcpy below would
        // not fit the array.
        constexpr u32 SKILL_WORDS = sizeof(AccountTemplateDataSkill) / 4,
                      EQUIP_WORDS = sizeof(AccountTemplateDataEquip) / 4;
        // The message starts with the type and a zero, and the build follows from index 2. A
        // struct of 40 bytes would make 10 build words and a message of 12.
        uintptr_t words[2 + std::max(SKILL_WORDS, EQUIP_WORDS)] = {m_type, 0};
        u32 build[std::max(SKILL_WORDS, EQUIP_WORDS)] = {};
        const bool skill = m_type == ACCOUNT_TEMPLATE_TYPE_SKILL;
        if (skill)
            std::memcpy(build, &m_skill, sizeof m_skill);
        else
            std::memcpy(build, &m_equip, sizeof m_equip);
        const u32 count = skill ? SKILL_WORDS : EQUIP_WORDS;
        // Each 32-bit value is widened separately, because uintptr_t may be 8 bytes and a direct
        // memcpy into words would then pack two values into one.
        for (u32 i = 0; i < count; ++i)
            words[2 + i] = build[i];
        FrameBroadcast(UI_MSG_TEMPLATES_OPEN_SAVE, (uintptr_t)words, 2 + count);
    }

    void Post() {
        if (!m_valid)
            return;
        // The code is encoded afresh from the held build rather than copied from the box, and
        // skill builds use TemplatesSkillEncodeStored here, unlike the code ShowData puts in the
        // box.
        std::u16string code;
        if (m_type == ACCOUNT_TEMPLATE_TYPE_SKILL)
            TemplatesSkillEncodeStored(m_skill, &code);
        else
            AccountCliTemplateEquipEncode(m_equip, &code);
        const std::u16string name = BoxText(TEMPLATES_CODE_CHILD_NAME, TEMPLATES_NAME_CHARS);
        std::u16string text;
        // When no link can be made, nothing is inserted. The message carries a pointer to this
        // local string, so a receiver that wants to keep the text has to copy it.
        if (TemplatesChatLink(name.c_str(), code, &text))
            FrameBroadcast(UI_MSG_CHAT_INSERT, (uintptr_t)text.c_str(), 0);
    }

    // The starting value is one past the last valid type, so it matches neither kind until
    // OnCreate sets it.
    u32 m_type = ACCOUNT_TEMPLATE_TYPES;
    u32 m_sourceAgent = 0;
    // m_ready tells that a build has been fetched or a code read, even a bad one; m_valid tells
    // that the held build can be used.
    bool m_ready = false, m_valid = false;
    // Only the build matching m_type is filled; the other stays empty.
    AccountTemplateDataSkill m_skill{};
    AccountTemplateDataEquip m_equip{};
};

}  // namespace

// Turns a message's words into create parameters. The code and name are not copied: the result
// points into the sender's data, which must outlive the creation of the dialog.
bool TemplatesCodeParamFromWords(const uintptr_t* words, u32 count, TemplatesCodeCreateParam* param) {
    *param = {};
    // Three words are a chat link, of which the first two are read; four or more are a window's
    // request of agent, type, code and name.
    if (!words || count < 3)
        return false;
    // The template windows' request names its source agent first; a chat link's starts with the type.
    const bool fromWindow = count >= 4;
    const uintptr_t type = words[fromWindow ? 1 : 0], codeWord = words[fromWindow ? 2 : 1];
    // The code array's address is required even when a source agent is given and the array itself
    // is empty.
    if (type >= ACCOUNT_TEMPLATE_TYPES || !codeWord)
        return false;
    const auto& code = *reinterpret_cast<const TArray<char16_t>*>(codeWord);
    param->sourceAgent = fromWindow ? (u32)words[0] : 0;
    param->type = (u32)type;
    // The array is used as a C string only if its last element is the terminator: {a, b, 0} is
    // accepted, {a, b} gives null. Testing the count first keeps an empty array from being indexed
    // at -1.
    param->code = code.Count() && code.Ptr()[code.Count() - 1] == 0 ? code.Ptr() : nullptr;
    param->name = fromWindow ? reinterpret_cast<const char16_t*>(words[3]) : nullptr;
    // The dialog needs something to start from: an agent to read or a code to decode.
    return param->sourceAgent || param->code;
}

i32 TemplatesCodeProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_PARTY_MEMBERSHIP_LOCK) {
        UiCtlInstanceGet<CTemplatesCode>(hdr)->OnMembershipLock();
        return 0;
    }
    if (hdr.msgId == UI_MSG_ITEM_EQUIP_SPEC) {  // {inventory}
        // lparam is the number of words behind wparam, so both are checked before the inventory is
        // read.
        if (wparam && lparam >= 1)
            UiCtlInstanceGet<CTemplatesCode>(hdr)->OnEquipSpec((u32)reinterpret_cast<const uintptr_t*>(wparam)[0]);
        return 0;
    }
    return UiCtlInstanceProc<CTemplatesCode>(hdr, wparam, lparam);
}
