// The guild's invite editor: a name box, the "+" button and the invitation's cost in gold. The
// button checks the carried gold, asks for confirmation where the kind has a confirmation text,
// and starts the kind's guild transaction; the box is then emptied.
#include <string>

#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Text/Text.h"
#include "Kx/Item/ItemCli.h"
#include "Kx/Ui/Common/UiError.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlStat.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Items/GmGold.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Kx/Ui/Social/Guild/Guild.h"
#include "Kx/Ui/Social/Guild/GuildText.h"
#include "Kx/Ui/Social/Guild/GuildTransaction.h"

namespace {

// What sets one kind of invitation apart from another; the editor's behaviour is otherwise the
// same for all kinds.
struct InviteDef {
    u32 cost;
    u32 shortText;  // the gold is short
    // Used both as the edit box's limit and as the size of the buffer in Name(), so 20 leaves room
    // for a name of 19 units.
    u32 nameUnits;  // terminator included
    u32 transaction;
    u32 confirmText;
};
// Indexed by the editor's kind, so the order of the rows matters: alliance, guest, member.
constexpr InviteDef INVITE_DEFS[GUILD_INVITE_EDIT_KINDS] = {
    {1000, 28231, 32, GUILD_TRANSACTION_ALLIANCE_INVITE, 523},
    {100, 28232, 20, GUILD_TRANSACTION_GUEST_INVITE, 524},
    {100, 28233, 20, GUILD_TRANSACTION_MEMBER_INVITE, 525},
};
constexpr u32 EDIT_STYLE = 0x92E000, GOLD_STYLE = 0x21000, CONFIRM_STYLE = 0x254030;
constexpr u32 TEXT_ACCEPT = 25, TEXT_DECLINE = 26;
constexpr u32 DLG_MSG_TEXT = 72, DLG_MSG_BUTTON_OTHER = 76, DLG_MSG_BUTTON_ACCEPT = 78;
constexpr u32 DLG_NOTIFY_ACCEPTED = 11;
constexpr float LINE = 22, GAP = 4, BUTTON_WIDTH = 32, GOLD_WIDTH = 110;

// The path runs from the box's text through Pushed, which checks the gold and asks, to Send, which
// starts the transaction. The name is not stored in between; both steps read it from the box.
class CInviteEdit final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        // A kind out of range becomes the last one, so INVITE_DEFS is never read past its end.
        m_kind = (u32)createParam < GUILD_INVITE_EDIT_KINDS ? (u32)createParam : GUILD_INVITE_EDIT_KINDS - 1;
        const InviteDef& def = INVITE_DEFS[m_kind];
        const FrameId button = FrameCreate(m_frameId, 0, GUILD_INVITE_EDIT_CHILD_BUTTON, UiCtlPlusBtnProc,
                                           (uintptr_t)TextEncode(8, TEXT_PARAM_LITERAL1, u"+", 0u), u"BtnInvite");
        // The box starts empty, and the first change that leaves a name in it enables the button.
        FrameEnable(button, false);
        // Without an edit procedure no box is made; Name() then returns an empty string and Send
        // does nothing.
        if (const FrameProc editProc = GmProcs().editProc) {
            const FrameId edit = FrameCreate(m_frameId, EDIT_STYLE, GUILD_INVITE_EDIT_CHILD_NAME, editProc, 0, u"EditInvite");
            FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, def.nameUnits, 0);
        }
        if (def.cost) {
            const FrameId gold = FrameCreate(m_frameId, GOLD_STYLE, GUILD_INVITE_EDIT_CHILD_GOLD, GmGoldProc, 0, u"Gold");
            FrameSendMessage(gold, GOLD_MSG_SET_AMOUNT, def.cost, 0);
        }
    }
    // Enter in the box is passed on as a click on the button, so both ways run the same checks in
    // Pushed.
    void OnNotify(const NotifyParams& n) override {
        if (n.childId == GUILD_INVITE_EDIT_CHILD_NAME && n.notifyId == CTL_EDIT_NOTIFY_CHANGED)
            FrameEnable(Child(GUILD_INVITE_EDIT_CHILD_BUTTON), !Name().empty());
        else if (n.childId == GUILD_INVITE_EDIT_CHILD_NAME && n.notifyId == CTL_EDIT_NOTIFY_ENTER)
            FrameSendMessage(Child(GUILD_INVITE_EDIT_CHILD_BUTTON), CTL_BTN_MSG_CLICK, 0, 0);
        else if (n.childId == GUILD_INVITE_EDIT_CHILD_BUTTON && n.notifyId == CTL_BTN_NOTIFY_CLICKED)
            Pushed();
        else if (n.childId == GUILD_INVITE_EDIT_CHILD_CONFIRM && n.notifyId == DLG_NOTIFY_ACCEPTED)
            Send();
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        measure.answer[0] = measure.maxWidth;
        measure.answer[1] = LINE;
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        // Placed from the right edge inwards, with the box taking the rest. In a frame 300 wide
        // the gold runs from 190 to 300, the button from 154 to 186 and the box from 0 to 150.
        // Without a gold frame the button moves to the edge.
        float right = f.x1;
        if (const FrameId gold = Child(GUILD_INVITE_EDIT_CHILD_GOLD)) {
            FrameSetRect(gold, {right - GOLD_WIDTH, f.y0}, {GOLD_WIDTH, LINE});
            right -= GOLD_WIDTH + GAP;
        }
        FrameSetRect(Child(GUILD_INVITE_EDIT_CHILD_BUTTON), {right - BUTTON_WIDTH, f.y0}, {BUTTON_WIDTH, LINE});
        right -= BUTTON_WIDTH + GAP;
        if (const FrameId edit = Child(GUILD_INVITE_EDIT_CHILD_NAME))
            FrameSetRect(edit, {f.x0, f.y0}, {right > f.x0 ? right - f.x0 : 0, LINE});
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    std::u16string Name() const {
        const FrameId edit = Child(GUILD_INVITE_EDIT_CHILD_NAME);
        if (!edit)
            return {};
        // The buffer starts zeroed and has the full size for the kind; after the read it is cut at
        // the first terminator, so the result's length is that of the name.
        std::u16string name(INVITE_DEFS[m_kind].nameUnits, u'\0');
        CtlEditGetText(edit, (u32)name.size(), name.data());
        name.resize(StrLen(name.c_str()));
        return name;
    }
    // A second press takes the boxes of the first away before anything else.
    void Pushed() {
        // An old confirmation must not stay open beside a new one, as both would answer under the
        // same child id.
        for (u32 id : {GUILD_INVITE_EDIT_CHILD_ERROR, GUILD_INVITE_EDIT_CHILD_CONFIRM})
            if (const FrameId box = Child(id))
                FrameDestroy(box);
        const InviteDef& def = INVITE_DEFS[m_kind];
        // This form of the name is for the message texts only; Send passes on the name as it was
        // typed.
        const std::u16string name = GuildShownName(Name().c_str());
        const u32 gold = ItemCliGetGold();
        if (gold < def.cost) {
            // The subtraction is unsigned and relies on the check just made. With 400 carried and
            // a cost of 1000 the message names 600.
            const std::u16string missing = ItemCliFormatAmount(def.cost - gold, 0);
            UiDialogCreateError(m_frameId, GUILD_INVITE_EDIT_CHILD_ERROR,
                                TextEncode(def.shortText, TEXT_PARAM_SEGMENT1, missing.c_str(), TEXT_PARAM_LITERAL1 + 1,
                                           name.c_str(), 0u),
                                false, false);
            return;
        }
        // A kind without a cost or without a confirmation text would send at once. The three kinds
        // in the table have both, so they go on to the question.
        if (!def.cost || !def.confirmText) {
            Send();
            return;
        }
        const std::u16string cost = ItemCliFormatAmount(def.cost, 0);
        const UiModuleProcs& ui = UiModules();
        // The box is a child of the editor, and its accepted notification arrives in OnNotify
        // under this id, which leads to Send. Declining needs no handling because nothing has been
        // started yet.
        const FrameId box = FrameCreate(m_frameId, CONFIRM_STYLE, GUILD_INVITE_EDIT_CHILD_CONFIRM, ui.msgBoxProc, 0, nullptr);
        FrameAddClass(box, ui.gameDialogProc, 0);
        FrameSendMessage(box, DLG_MSG_TEXT,
                         (uintptr_t)TextEncode(def.confirmText, TEXT_PARAM_SEGMENT1, cost.c_str(), TEXT_PARAM_LITERAL1 + 1,
                                               name.c_str(), 0u),
                         0);
        FrameSendMessage(box, DLG_MSG_BUTTON_ACCEPT, (uintptr_t)TextEncodeId(TEXT_ACCEPT), 0);
        FrameSendMessage(box, DLG_MSG_BUTTON_OTHER, (uintptr_t)TextEncodeId(TEXT_DECLINE), 0);
    }
    void Send() {
        // The box is read again here, and a name emptied while the question was open sends
        // nothing.
        const std::u16string name = Name();
        if (name.empty())
            return;
        // The name is passed twice: once as the request's argument, once as the name for the
        // transaction's messages.
        GuildTransactionStart(INVITE_DEFS[m_kind].transaction, (uintptr_t)name.c_str(), name.c_str());
        if (const FrameId edit = Child(GUILD_INVITE_EDIT_CHILD_NAME))
            CtlEditSetText(edit, u"");
        // Set directly, so the button's state does not depend on the box reporting a change made
        // by the program.
        FrameEnable(Child(GUILD_INVITE_EDIT_CHILD_BUTTON), false);
    }

    u32 m_kind = GUILD_INVITE_EDIT_KINDS;
};

}  // namespace

// The editor has no messages of its own, so everything goes to the shared instance handling.
i32 GuildInviteEditProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<CInviteEdit>(hdr, wparam, lparam);
}
