// The template load dialog: a template list of one type's folder evaluated for a target agent
// and a column of buttons. The load button follows the selection (enabled only for a template
// that loads and can be applied to the target, with the reason as its tooltip otherwise); a
// folder or ".." turns it into an open button. Loading posts the result in the chat and closes
// the dialog. When the target leaves (a hero dismissed) the dialog says so and loads nothing.
#include <algorithm>
#include <string>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Ui/Common/UiTip.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Skills/Templates.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

constexpr u32 LOAD_BUTTON_STYLE = 0x20100;
constexpr TextId LOAD_TEXT_CLOSE = 24, LOAD_TEXT_LOAD = 50491, LOAD_TEXT_OPEN_FOLDER = 59775, LOAD_TEXT_UP = 27;
constexpr TextId LOAD_TEXT_REFRESH = 59046, LOAD_TEXT_GONE = 54099, LOAD_TEXT_NONE = 3;
constexpr u32 LOAD_NOTIFY_PRESSED = 6;
constexpr u32 LOAD_SUMMARY_STYLE = 0x100 | TEMPLATES_SUMMARY_STYLE_CODE_BUTTON;
// Both OnLayout and OnMeasure use this minimum, so the height the dialog asks for and the way it
// is divided agree. Change the two together.
constexpr float LOAD_LIST_MIN_HEIGHT = 120;

// Keeps only the type, the target agent and the target's name. The selection is asked from the
// list each time it is needed, and whether loading is allowed is kept in the load button's enabled
// state, which Update sets and Load reads back.
class CTemplatesLoad final : public UiCtlInstanceBase {
public:
    // The create parameter is required and is read only during this call: type and agent are
    // copied out. The type must be below ACCOUNT_TEMPLATE_TYPES and the agent nonzero.
    void OnCreate(uintptr_t createParam) override {
        ASSERTMSG(createParam, "msg.createParam");
        const auto& param = *reinterpret_cast<const TemplatesLoadCreateParam*>(createParam);
        m_type = param.type;
        m_target = param.targetAgent;
        ASSERTMSG(m_type < ACCOUNT_TEMPLATE_TYPES, "m_templateType < ACCOUNT_TEMPLATE_TYPES");
        ASSERTMSG(m_target, "m_targetAgentId");
        const char16_t* name = GmProcs().charAgentGetName(m_target);
        // The name is taken now and kept as an own copy, because OnHeroLeft needs it after the
        // agent has gone. An agent without a name gets an encoded text in its place.
        m_targetName = name ? name : TextEncodeId(LOAD_TEXT_NONE);

        Button(TEMPLATES_LOAD_CHILD_CLOSE, LOAD_TEXT_CLOSE);
        Button(TEMPLATES_LOAD_CHILD_LOAD, LOAD_TEXT_LOAD);
        Button(TEMPLATES_LOAD_CHILD_OPEN, LOAD_TEXT_OPEN_FOLDER);
        Button(TEMPLATES_LOAD_CHILD_REFRESH, LOAD_TEXT_REFRESH);
        const FrameId summary =
            FrameCreate(m_frameId, LOAD_SUMMARY_STYLE, TEMPLATES_LOAD_CHILD_SUMMARY, TemplatesSummaryProc, 0, nullptr);
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_TARGET, m_target, 0);
        const FrameId list = FrameCreate(m_frameId, 0, TEMPLATES_LOAD_CHILD_LIST, TemplatesListProc, 0, nullptr);
        FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_TARGET, m_target, 0);
        // The list is given its target before its type, and both before Update, which asks the
        // list for its selection and needs the load and open buttons to exist already.
        FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_TYPE, m_type, 0);
        Update();
        // These two broadcasts are the ones TemplatesLoadProc handles itself; a further one needs
        // both a registration here and a case there.
        FrameRegisterBroadcast(m_frameId, UI_MSG_HERO_DEACTIVATE);
        FrameRegisterBroadcast(m_frameId, UI_MSG_PARTY_MEMBERSHIP_LOCK);
    }

    void OnNotify(const NotifyParams& n) override {
        switch (n.childId) {
            case TEMPLATES_LOAD_CHILD_CLOSE:
                if (n.notifyId == LOAD_NOTIFY_PRESSED)
                    FrameDestroy(m_frameId);
                return;
            case TEMPLATES_LOAD_CHILD_LOAD:
                if (n.notifyId == LOAD_NOTIFY_PRESSED)
                    Load();
                return;
            case TEMPLATES_LOAD_CHILD_OPEN:
                if (n.notifyId == LOAD_NOTIFY_PRESSED) {
                    // Entering the folder changes what is selected, so Update runs straight after
                    // to choose between the load and open buttons again.
                    FrameSendMessage(List(), TEMPLATES_LIST_MSG_ENTER_SELECTED, 0, 0);
                    Update();
                }
                return;
            case TEMPLATES_LOAD_CHILD_REFRESH:
                if (n.notifyId == LOAD_NOTIFY_PRESSED)
                    FrameSendMessage(List(), TEMPLATES_LIST_MSG_REFRESH, 0, 0);
                return;
            case TEMPLATES_LOAD_CHILD_LIST:
                if (n.notifyId == TEMPLATES_LIST_NOTIFY_LEFT || n.notifyId == TEMPLATES_LIST_NOTIFY_SELECTED) {
                    Update();
                    const TemplatesListSelection s = Selection();
                    // The summary gets an id only when a template has just been selected. A
                    // selected folder, or the LEFT notification, sends 0 instead.
                    FrameSendMessage(Child(TEMPLATES_LOAD_CHILD_SUMMARY), TEMPLATES_SUMMARY_MSG_SHOW_TEMPLATE,
                                     n.notifyId == TEMPLATES_LIST_NOTIFY_SELECTED && s.isTemplate ? s.id : 0, 0);
                }
                else if (n.notifyId == TEMPLATES_LIST_NOTIFY_OPEN)
                    FrameSendMessage(Child(TEMPLATES_LOAD_CHILD_LOAD), CTL_BTN_MSG_CLICK, 0, 0);
                return;
            default:
                return;
        }
    }

    // The buttons in a column at the right; the summary at the top of the rest and the list, at
    // least LOAD_LIST_MIN_HEIGHT high, below it.
    void OnLayout(const FrameMsgLayout& layout) override {
        const float x = TemplatesLayoutButtons(m_frameId, layout, TEMPLATES_LOAD_CHILD_CLOSE, TEMPLATES_LOAD_CHILD_LOAD,
                                               TEMPLATES_LOAD_CHILD_OPEN, TEMPLATES_LOAD_CHILD_REFRESH);
        const FrameId summary = Child(TEMPLATES_LOAD_CHILD_SUMMARY);
        // The list's minimum is set aside first and the summary gets at most the remainder. With a
        // client height of 300 and a summary measuring 200, room is 180, so the summary gets 180
        // and the list 120. At a height of 100 room is 0 and the list takes all 100.
        const float room = std::max(0.0f, layout.clientHeight - LOAD_LIST_MIN_HEIGHT);
        const float top = std::min(room, FrameMeasure(summary, {x, 0}).y);
        FrameSetRect(summary, {0, layout.clientHeight - top}, {x, top});
        FrameSetRect(List(), {0, 0}, {x, layout.clientHeight - top});
        // The notice exists only after OnHeroLeft. It spans the list and summary area but stops at
        // x, so the button column stays uncovered.
        if (const FrameId gone = Child(TEMPLATES_LOAD_CHILD_GONE))
            FrameSetRect(gone, {0, 0}, {x, layout.clientHeight});
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        TemplatesMeasureButtons(m_frameId, measure, TEMPLATES_LOAD_CHILD_CLOSE, TEMPLATES_LOAD_CHILD_LOAD,
                                TEMPLATES_LOAD_CHILD_REFRESH);
        // Raises the height only when the buttons need less: 90 becomes 120, while 200 stays.
        measure.answer[1] = std::max(measure.answer[1], LOAD_LIST_MIN_HEIGHT);
    }

    // The load button follows the list's selection, the target and the party's lock.
    void Update() {
        const TemplatesListSelection s = Selection();
        const FrameId load = Child(TEMPLATES_LOAD_CHILD_LOAD), open = Child(TEMPLATES_LOAD_CHILD_OPEN);
        // A nonzero id here is a folder to open, and zero is the way up. The load button is
        // disabled as well as hidden, since Load tests its enabled state.
        if (!s.isTemplate) {
            CtlBtnSetText(open, TextEncodeId(s.id ? LOAD_TEXT_OPEN_FOLDER : LOAD_TEXT_UP));
            FrameShow(open, true);
            FrameShow(load, false);
            FrameEnable(load, false);
            return;
        }
        FrameShow(load, true);
        FrameShow(open, false);
        bool enabled = false;
        const char16_t* reason = nullptr;
        // Either kind of template needs an id and a target; without them the button stays disabled
        // and has no tooltip. The template's own type decides which data is read and which check
        // runs.
        if (s.id && m_target && AccountCliTemplateGetType(s.id) == ACCOUNT_TEMPLATE_TYPE_SKILL) {
            AccountTemplateDataSkill data{};
            u32 result = TEMPLATE_RESULT_OK, errors = 0;
            if (AccountCliTemplateGetSkill(s.id, &data, &result)) {
                enabled = TemplatesSkillsCanApply(m_target, data, &errors);
                if (!enabled)
                    reason = TemplatesCanApplyErrorText(m_target, errors, data.profPrimary, data.profSecondary);
                // The lock is applied after the reason is chosen, so a template that fits the
                // target but is held back by the lock disables the button without a tooltip.
                enabled = enabled && !GmProcs().partyIsMembershipLocked();
            }
        } else if (s.id && m_target) {
            AccountTemplateDataEquip data{};
            u32 result = TEMPLATE_RESULT_OK;
            enabled = AccountCliTemplateGetEquip(s.id, &data, &result) &&
                      TemplatesEquipmentCanApply(m_target, data, nullptr, nullptr);
        }
        FrameEnable(load, enabled);
        // The size is in bytes and includes the terminator: a reason of 10 characters passes 22.
        // Without a reason the tooltip is cleared, so one from an earlier selection does not
        // linger.
        if (reason)
            FrameSetTooltip(load, 0, UiTipTextProc, (uintptr_t)reason, (StrLen(reason) + 1) * (u32)sizeof(char16_t));
        else
            FrameClearTooltip(load);
    }

    // A hero that left: the dialog says so and nothing can be loaded any more.
    void OnHeroLeft(u32 agent) {
        // Other heroes leaving are ignored, and so is a repeat for the same agent, because
        // m_target is already 0 by then.
        if (!m_target || agent != m_target)
            return;
        // Cleared before Update runs, which then finds no target and disables loading; Load tests
        // it too.
        m_target = 0;
        TemplatesCreateLeftNotice(m_frameId, TEMPLATES_LOAD_CHILD_GONE, LOAD_TEXT_GONE, m_targetName.c_str());
        FrameSendMessage(List(), TEMPLATES_LIST_MSG_SET_TARGET, 0, 0);
        FrameSendMessage(Child(TEMPLATES_LOAD_CHILD_SUMMARY), TEMPLATES_SUMMARY_MSG_SET_TARGET, 0, 0);
        Update();
    }

private:
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    FrameId List() const { return Child(TEMPLATES_LOAD_CHILD_LIST); }
    void Button(u32 code, TextId text) {
        FrameCreate(m_frameId, LOAD_BUTTON_STYLE, code, UiCtlBtnProc, (uintptr_t)TextEncodeId(text), nullptr);
    }
    TemplatesListSelection Selection() const {
        // The list writes its answer into this local through the pointer; the initial values stand
        // if nothing fills it in.
        TemplatesListSelection s{0, 1};
        FrameSendMessage(List(), TEMPLATES_LIST_MSG_GET_SELECTION, (uintptr_t)&s, 0);
        return s;
    }
    void Load() {
        const TemplatesListSelection s = Selection();
        // Repeats the conditions instead of relying on the caller, as the request can also come
        // from the list's OPEN notification, which sends the load button a click.
        if (!s.isTemplate || !s.id || !m_target || !FrameIsEnabled(Child(TEMPLATES_LOAD_CHILD_LOAD)))
            return;
        if (m_type == ACCOUNT_TEMPLATE_TYPE_SKILL)
            TemplatesLoadSkill(s.id, m_target);
        else
            TemplatesLoadEquip(s.id, m_target);
        // Comes last, after the final use of the members, since the dialog's frame is gone from
        // here on.
        FrameDestroy(m_frameId);
    }

    // Starts at a value that OnCreate's range check would reject, so it is not a usable type until
    // one is assigned.
    u32 m_type = ACCOUNT_TEMPLATE_TYPES;
    // Zero means there is no target, either before OnCreate or after the hero has left.
    u32 m_target = 0;
    std::u16string m_targetName;
};

}  // namespace

// Handles the two registered broadcasts directly and passes every other message to the instance
// procedure, along with its parameters.
i32 TemplatesLoadProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case UI_MSG_HERO_DEACTIVATE:
            // A copy of the hero's active record, whose second word is its agent.
            if (wparam)
                UiCtlInstanceGet<CTemplatesLoad>(hdr)->OnHeroLeft(reinterpret_cast<const CharCliHeroActive*>(wparam)->agent);
            return 0;
        case UI_MSG_PARTY_MEMBERSHIP_LOCK:
            // The message's parameters are not used: Update asks for the current lock state
            // itself, so the same call serves locking and unlocking.
            UiCtlInstanceGet<CTemplatesLoad>(hdr)->Update();
            return 0;
        default:
            return UiCtlInstanceProc<CTemplatesLoad>(hdr, wparam, lparam);
    }
}
