// The NPC dialogue window and its page. The page holds the body text, the body's links as lines
// (replaced whenever the body reports its links anew) and the server's answers as lines below
// them; the window holds the speaker's name and the window buttons. The page sends the first
// answer and no other. An answer that offers a web page is held while the prompt of that page is
// open and sent when the player opens or declines that page (another page's prompt leaves it
// alone); another answer chosen meanwhile goes at once and the held one is dropped.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Rtl/Log.h"
#include "Base/Services/Url.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Kx/Char/Cli/ChCli.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Shell/Ui.h"
#include "Kx/Ui/Social/Quest/GmNpcDialogInt.h"
#include "Kx/Ui/Social/Quest/GmQuestInt.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Builds the dialogue window and carries the player's choice to the server. CDialog creates the
// name label and a scroll view whose page is CPage; the server's answers then reach the page as
// broadcasts. The page makes a line of each, except that window buttons are passed up to the
// dialog, which creates them. A chosen line and a clicked button both come back to CPage::Answer,
// which closes the dialog, holds the answer for a web prompt or calls Send. The state that limits
// the page to one sent answer lives in CPage alone.
constexpr u32 BODY_STYLE = CTLTEXTML_STYLE_LINK_LIST | 0x300, BODY_COLOR = 0xFFF0F0F0;
constexpr u32 NAME_STYLE = 0x300, NAME_TEXT_STYLE = 8, BUTTON_STYLE = 0x20300, VIEW_STYLE = 0x20300;
constexpr u32 DIALOG_GAMEPAD_FLAGS = 8;
constexpr float LINE_WIDTH = 250, LINE_GAP = 4, BUTTON_MIN_WIDTH = 100, DIALOG_MIN_WIDTH = 272, VIEW_MAX_HEIGHT = 350;
constexpr u32 URL_CHARS = 256;

// Gives the page's address as text, so that Answer can store it and OnUrlAnswer can compare it
// with the address a prompt reports.
std::string UrlOf(u32 page) {
    char url[URL_CHARS] = {};
    UrlBuildDefault(page, URL_CHARS, url);
    return url;
}

// ---- The page ----------------------------------------------------------------------------------

class CPage final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        const auto& msg = *reinterpret_cast<const NpcInteractMsg*>(createParam);
        // Kept because Send picks the server call by the kind of speaker, long after the create
        // parameter is gone.
        m_sourceKind = msg.sourceKind;
        const FrameId body = FrameCreate(m_frameId, BODY_STYLE, GM_NPC_PAGE_CHILD_BODY, CtlTextMlProc, 0, nullptr);
        FrameSendMessage(body, CTLTEXTML_MSG_SET_COLOR, (uintptr_t)&BODY_COLOR, 0);
        CtlTextMlSetText(body, GmQuestCoded(msg.codedText));
        // These broadcasts are handled in GmNpcDialogPageProc before the instance's own messages;
        // the server's answers and the end of a web prompt arrive no other way.
        FrameRegisterBroadcast(m_frameId, UI_MSG_SERVER_NOTICE_TEXT);
        FrameRegisterBroadcast(m_frameId, UI_MSG_URL_DECLINED);
        FrameRegisterBroadcast(m_frameId, UI_MSG_URL_OPENED);
    }
    void OnDestroy() override {
        m_links.clear();
        m_answers.clear();
    }

    // A server answer: a window button of the dialog, or a line below the others.
    void OnServerAnswer(const NpcDialogButton& a) {
        if (a.type == GM_NPC_TYPE_WINDOW_BUTTON) {
            // The answer is passed by address and belongs to the caller, so the dialog copies what
            // it needs during the notification.
            FrameNotifyParent(m_frameId, GM_NPC_PAGE_NOTIFY_BUTTON, (uintptr_t)&a, 0);
            return;
        }
        m_answers.push_back(Line(GM_NPC_PAGE_CHILD_ANSWER, a));
        // The first line to arrive brings the gamepad focus to the page; later ones leave the
        // focus where the player has it.
        if (m_answers.size() == 1)
            FrameSetGamepadFocus(m_frameId);
        FrameInvalidateSize(m_frameId);
    }
    // The body's links, each reported time anew: they replace the link lines.
    void OnLinks(const CtlTextMlLinks& links) {
        // The frames must be destroyed before their ids are dropped, or the old lines would stay
        // on the page outside any layout.
        for (FrameId line : m_links)
            FrameDestroy(line);
        m_links.clear();
        // A null array counts as no links, so such a report just removes the old lines.
        for (u32 i = 0; links.links && i < links.count; ++i) {
            const CtlTextMlLink& l = links.links[i];
            // Link text is plain, while a line expects coded text as the server sends it, so it is
            // wrapped as a literal; null becomes the empty text.
            const char16_t* text = TextEncode(QUEST_TEXT_LITERAL, TEXT_PARAM_LITERAL1, l.text ? l.text : u"", 0u);
            m_links.push_back(Line(GM_NPC_PAGE_CHILD_LINK, {GmNpcLinkIconType(l.linkId), text, l.linkId, 0}));
        }
        FrameInvalidateSize(m_frameId);
    }
    void Answer(const GmNpcChoiceRecord& r) {
        // Tested before anything else, so closing works even after an answer was sent or while one
        // is held.
        if (r.dialogId == GM_NPC_DIALOG_ID_CLOSE) {
            FrameNotifyParent(m_frameId, GM_NPC_PAGE_NOTIFY_CLOSE, 0, 0);
            return;
        }
        // A web answer with page 0 has nothing to open and is sent like an ordinary answer.
        if (r.type == GM_NPC_TYPE_WEB && r.value) {
            if (r.value < URL_IDS) {
                if (!m_answered) {
                    // The held answer is stored before the prompt opens, so a broadcast raised
                    // during UiOpenUrl would already find it. Choosing a second web answer
                    // replaces the first. Once an answer has been sent, web lines do nothing.
                    m_pending = r.dialogId;
                    m_pendingUrl = UrlOf(r.value);
                    UiOpenUrl(r.value);
                }
                return;
            }
            LogMsg(2, "NPC dialogue: web page %u of an answer is past the pages; sent as an answer", r.value);
        }
        // Reached by ordinary answers and by web answers with an unusable page; dropping the held
        // answer keeps a later prompt result from acting on it.
        m_pending = 0;
        m_pendingUrl.clear();
        Send(r.dialogId);
    }
    // A web page's prompt ended (declined or opened): the answer held for that page goes.
    void OnUrlAnswer(const char* url) {
        // The address must match exactly: if page A is held and page B's prompt ends, the answer
        // stays held until A's prompt ends.
        if (!m_pending || !url || m_pendingUrl != url)
            return;
        // Copied out because the held state is cleared before sending.
        const u32 dialogId = m_pending;
        m_pending = 0;
        m_pendingUrl.clear();
        Send(dialogId);
    }

    void OnNotify(const NotifyParams& n) override {
        // Answer lines share one child id and link lines another, so the id tells only the kind of
        // line; which one was chosen is read from the record.
        if (n.childId == GM_NPC_PAGE_CHILD_BODY && n.notifyId == CTLTEXTML_NOTIFY_LINKS && n.data)
            OnLinks(*reinterpret_cast<const CtlTextMlLinks*>(n.data));
        else if ((n.childId == GM_NPC_PAGE_CHILD_ANSWER || n.childId == GM_NPC_PAGE_CHILD_LINK) &&
                 n.notifyId == GM_NPC_LINE_NOTIFY_CHOSEN && n.data)
            Answer(*reinterpret_cast<const GmNpcChoiceRecord*>(n.data));
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const float w = measure.maxWidth;
        // One font height separates the body from the lines and is counted even when there are
        // none.
        float h = Height(Body(), w) + FrameGetFontHeight(m_frameId);
        bool first = true;
        for (FrameId line : Lines()) {
            // The gap goes between lines, not before the first: three lines of 20 take 20 + 24 +
            // 24 = 68.
            h += Height(line, std::min(w, LINE_WIDTH)) + (first ? 0 : LINE_GAP);
            first = false;
        }
        measure.answer[0] = w;
        measure.answer[1] = h;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect f{0, 0, layout.clientWidth, layout.clientHeight};
        const float w = f.x1 - f.x0, lineW = std::min(w, LINE_WIDTH);
        // The y axis grows upwards, so placement starts at the client's top edge and subtracts.
        // Widths and gaps must match OnMeasure, or the content would not fit the height it asked
        // for.
        float top = f.y1;
        const float bodyH = Height(Body(), w);
        FrameSetRect(Body(), {f.x0, top - bodyH}, {w, bodyH});
        top -= bodyH + FrameGetFontHeight(m_frameId);
        for (FrameId line : Lines()) {
            const float h = Height(line, lineW);
            // Lines are centred: in a page 272 wide a line of 250 starts at 11.
            FrameSetRect(line, {f.x0 + (w - lineW) / 2, top - h}, {lineW, h});
            top -= h + LINE_GAP;
        }
    }

private:
    FrameId Body() const { return FrameGetChild(m_frameId, GM_NPC_PAGE_CHILD_BODY); }
    static float Height(FrameId frame, float width) { return frame ? FrameMeasure(frame, {width, 0}).y : 0; }
    // The links, then the server's answers.
    std::vector<FrameId> Lines() const {
        // A copy in display order; both OnMeasure and OnLayout walk it, so links stay above
        // answers however late they are reported.
        std::vector<FrameId> lines = m_links;
        lines.insert(lines.end(), m_answers.begin(), m_answers.end());
        return lines;
    }
    FrameId Line(u32 child, const NpcDialogButton& a) {
        // The answer is passed by address and may be a temporary, as in OnLinks; the line has to
        // read it during creation, which CChoice::OnCreate does.
        const FrameId line = FrameCreate(m_frameId, 0, child, GmNpcChoiceProc, (uintptr_t)&a, nullptr);
        FrameSetUserData(line, a.dialogId);
        return line;
    }
    // The first answer only, and never the "none" of 0.
    void Send(u32 dialogId) {
        if (m_answered || !dialogId)
            return;
        // Set once and not reset, so every later call returns above for the life of the page.
        m_answered = true;
        if (m_sourceKind == GM_NPC_SOURCE_AGENT)
            CharCliSend5a(dialogId);
        else
            CharCliSendGadgetDialog(dialogId);
    }

    u32 m_sourceKind = 2;
    bool m_answered = false;
    // 0 means nothing is held, which is unambiguous because Send refuses the id 0.
    u32 m_pending = 0;
    std::string m_pendingUrl;
    std::vector<FrameId> m_links;
    std::vector<FrameId> m_answers;
};

// ---- The dialog --------------------------------------------------------------------------------

const char16_t* SpeakerName(const NpcInteractMsg& msg) {
    // Null when the speaker does not validate or has no valid coded name; the dialog then creates
    // no label, and measuring and layout leave out its space.
    const GmUiProcs& p = GmProcs();
    if (!p.avValidate(msg.agentId))
        return nullptr;
    const char16_t* name = msg.sourceKind == GM_NPC_SOURCE_AGENT ? p.charAgentGetName(msg.agentId) : p.gadgetGetName(msg.agentId);
    return name && TextValidateCoded(name) ? name : nullptr;
}

class CDialog final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        // Stands in when there is no create parameter: an agent with id 0 and no text.
        NpcInteractMsg msg{GM_NPC_SOURCE_AGENT, 0, nullptr};
        if (createParam)
            msg = *reinterpret_cast<const NpcInteractMsg*>(createParam);
        if (!TextValidateCoded(msg.codedText))
            LogMsg(2, "NPC dialogue: a dialogue without a body text; the empty text shown");
        if (const char16_t* name = SpeakerName(msg)) {
            const FrameId label = FrameCreate(m_frameId, NAME_STYLE, GM_NPC_CHILD_NAME, CtlTextProc, 0, nullptr);
            FrameSetTextStyle(label, NAME_TEXT_STYLE);
            CtlTextSetText(label, name);
        }
        // Both the page description and msg are locals, so the page must take what it needs while
        // the view is being created, as CPage::OnCreate does.
        const CtlViewPage page{0, GmNpcDialogPageProc, (uintptr_t)&msg};
        FrameCreate(m_frameId, VIEW_STYLE, GM_NPC_CHILD_VIEW, UiCtlViewProc, (uintptr_t)&page, nullptr);
        FrameSetGamepadFlags(m_frameId, DIALOG_GAMEPAD_FLAGS, 0);
    }
    void OnNotify(const NotifyParams& n) override {
        // The page sits inside the view, so its notifications arrive here under the view's child
        // id.
        if (n.childId == GM_NPC_CHILD_VIEW && n.notifyId == GM_NPC_PAGE_NOTIFY_CLOSE) {
            FrameClose(m_frameId);
        } else if (n.childId == GM_NPC_CHILD_VIEW && n.notifyId == GM_NPC_PAGE_NOTIFY_BUTTON && n.data) {
            const auto& a = *reinterpret_cast<const NpcDialogButton*>(n.data);
            const FrameId button = FrameCreate(m_frameId, BUTTON_STYLE, GM_NPC_CHILD_BUTTON, UiCtlBtnProc, 0, nullptr);
            CtlBtnSetText(button, GmQuestCoded(a.codedText));
            FrameSetUserData(button, a.dialogId);
            // Newest first, because OnLayout fills from the right edge: after A and then B, B is
            // rightmost and A to its left, which reads in order of arrival.
            m_buttons.insert(m_buttons.begin(), button);
            FrameInvalidateLayout(m_frameId);
            FrameInvalidateSize(m_frameId);
        } else if (n.childId == GM_NPC_CHILD_BUTTON && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            // The button knows only its dialog id; the page decides, so buttons obey the same
            // single-answer and close rules as lines.
            if (const FrameId page = CtlViewGetPage(Child(GM_NPC_CHILD_VIEW)))
                FrameSendMessage(page, GM_NPC_PAGE_MSG_ANSWER, FrameGetUserData(n.childFrameId), 0);
        }
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        float buttonsW = 0, buttonH = 0;
        for (FrameId b : m_buttons) {
            const FrameVec2 size = ButtonSize(b);
            buttonsW += size.x;
            buttonH = std::max(buttonH, size.y);
        }
        // Buttons can widen the dialog: two at the minimum width of 100 fit in 272, three need
        // 300.
        const float w = std::max(DIALOG_MIN_WIDTH, buttonsW);
        float h = buttonH;
        if (const FrameId name = Child(GM_NPC_CHILD_NAME))
            h += FrameMeasure(name, {w, 0}).y + FrameGetFontHeight(m_frameId);
        h += FrameMeasure(Child(GM_NPC_CHILD_VIEW), {w, VIEW_MAX_HEIGHT}).y;
        measure.answer[0] = w;
        measure.answer[1] = h;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect f{0, 0, layout.clientWidth, layout.clientHeight};
        const float w = f.x1 - f.x0;
        float top = f.y1;
        if (const FrameId name = Child(GM_NPC_CHILD_NAME)) {
            const float h = FrameMeasure(name, {w, 0}).y;
            FrameSetRect(name, {f.x0, top - h}, {w, h});
            top -= h + FrameGetFontHeight(m_frameId);
        }
        // The buttons stand on the bottom edge, and the bottom variable rises to the top of the
        // tallest. The view takes the space between that and the name; without buttons it reaches
        // the lower edge.
        float right = f.x1, bottom = f.y0;
        for (FrameId b : m_buttons) {
            const FrameVec2 size = ButtonSize(b);
            FrameSetRect(b, {right - size.x, f.y0}, size);
            right -= size.x;
            bottom = std::max(bottom, f.y0 + size.y);
        }
        FrameSetRect(Child(GM_NPC_CHILD_VIEW), {f.x0, bottom}, {w, top > bottom ? top - bottom : 0});
    }
    void OnDestroy() override { m_buttons.clear(); }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    // Used by both OnMeasure and OnLayout so that the width asked for and the width used agree; a
    // button measuring 60 still gets 100.
    static FrameVec2 ButtonSize(FrameId button) {
        const FrameVec2 size = FrameMeasure(button, {0, 0});
        return {std::max(BUTTON_MIN_WIDTH, size.x), size.y};
    }
    std::vector<FrameId> m_buttons;  // right to left: the newest first
};

}  // namespace

i32 GmNpcDialogPageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case UI_MSG_SERVER_NOTICE_TEXT: {
            // lparam is the number of words in the payload; with fewer than the four read below,
            // the message is ignored.
            if (lparam < 4)
                return 0;
            const auto* words = (const uintptr_t*)wparam;
            // Only the low byte of the first word is the type: 0x11B gives 0x1B, which is 27, the
            // skill type.
            const NpcDialogButton a{(u32)words[0] & 0xFF, (const char16_t*)words[1], (u32)words[2], (u32)words[3]};
            UiCtlInstanceGet<CPage>(hdr)->OnServerAnswer(a);
            return 0;
        }
        // Opening and declining are treated alike: either one releases the answer held for that
        // address.
        case UI_MSG_URL_DECLINED:
        case UI_MSG_URL_OPENED: UiCtlInstanceGet<CPage>(hdr)->OnUrlAnswer((const char*)wparam); return 0;
        case GM_NPC_PAGE_MSG_ANSWER:
            // The window button type with value 0 keeps Answer out of its web branch, so a
            // button's id either closes the dialog or goes straight to Send.
            UiCtlInstanceGet<CPage>(hdr)->Answer({GM_NPC_TYPE_WINDOW_BUTTON, (u32)wparam, 0});
            return 0;
        default: return UiCtlInstanceProc<CPage>(hdr, wparam, lparam);
    }
}

i32 GmNpcInteractProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // The dialog needs no message cases of its own here, since the page registers for the
    // broadcasts and the buttons report through OnNotify.
    return UiCtlInstanceProc<CDialog>(hdr, wparam, lparam);
}
