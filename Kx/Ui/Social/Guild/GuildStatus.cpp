// The guild's status page: the message of the day, which officers (rank 4 and 5) edit and submit
// as a guild transaction, and the guild's history, latest event first. The message shown is
// always the guild client's: a submitted text shows once the server reports it.
#include <string>

#include "Base/Os/Linux/OsTimeConv.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Kx/Const/Programmer/ConstTime.h"
#include "Kx/Guild/Guild.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Game/GmUiProcs.h"
#include "Kx/Ui/Social/Guild/Guild.h"
#include "Kx/Ui/Social/Guild/GuildText.h"
#include "Kx/Ui/Social/Guild/GuildTransaction.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// Builds the page as two stacked panels, each a frame procedure with an instance of its own behind
// it. The guild client holds the data: a panel reads it while it is created and follows later
// changes through broadcasts, which its procedure unpacks from an array of words and a count. The
// message panel is either showing or editing, and that mode is kept in the enabled state of its
// Cancel button. Submitting hands the box's text to the guild transactions and returns the panel
// to showing at once. The history panel adds its events one by one, both at creation and on
// broadcasts.
constexpr u32 TEXT_MOTD_TITLE = 580, TEXT_AUTHOR = 579, TEXT_EDITING = 578, TEXT_EMPTY = 0;
constexpr u32 TEXT_EDIT = 18, TEXT_CANCEL = 24, TEXT_SUBMIT = 23;
constexpr u32 TEXT_HISTORY_TITLE = 577, TEXT_EVENT = 31279;
constexpr u32 TITLE_STYLE = CTLTEXT_STYLE_SINGLE_LINE, AUTHOR_STYLE = 0xC8000, EDIT_STYLE = 0x2E0000;
constexpr u32 BUTTON_STYLE = UI_CTL_BTN_STYLE_FACE, VIEW_STYLE = 0x20000;
constexpr u32 COLOR_TITLE = 0xFFFFEAB8;
constexpr u32 OFFICER_RANK = 4;
constexpr float LINE = 22, GAP = 4, BUTTON_WIDTH = 100;

// A threshold, not a list of ranks: 3 answers false, 4 and anything above it true.
bool IsOfficer(u32 rank) {
    return rank >= OFFICER_RANK;
}

// A null or empty author gives the text of id 0, so no author line is made around a missing name.
// Otherwise GuildShownName first turns characters a literal cannot carry into spaces; its
// temporary string lives only until the return expression ends, long enough for TextEncode to read
// it.
const char16_t* AuthorText(const char16_t* author) {
    if (!author || !author[0])
        return TextEncodeId(TEXT_EMPTY);
    return TextEncode(TEXT_AUTHOR, TEXT_PARAM_LITERAL1, GuildShownName(author).c_str(), 0u);
}

// ---- The message of the day ----------------------------------------------------------------

constexpr u32 MOTD_MESSAGES[] = {UI_MSG_GUILD_ANNOUNCEMENT, UI_MSG_GUILD_RANK};

// The panel has no editing flag of its own. StartEditing, LeaveEditing and OnRank switch the mode
// by enabling or disabling Cancel, and must call ReadOnly afterwards so that the box follows.
class CMotd final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const FrameId title = FrameCreate(m_frameId, TITLE_STYLE, GUILD_MOTD_CHILD_TITLE, CtlTextProc, 0, u"TxtTitle");
        CtlTextSetText(title, TextEncodeId(TEXT_MOTD_TITLE));
        CtlTextSetColor(title, COLOR_TITLE);
        FrameCreate(m_frameId, AUTHOR_STYLE, GUILD_MOTD_CHILD_AUTHOR, CtlTextProc, 0, u"TxtAuthor");
        // The box exists only when the game's procedure table supplies an edit procedure, so each
        // later use of the child checks its id before touching it.
        if (const FrameProc editProc = GmProcs().editProc) {
            const FrameId edit = FrameCreate(m_frameId, EDIT_STYLE, GUILD_MOTD_CHILD_EDIT, editProc, 0, u"EditMessage");
            // Submit sizes its buffer with the same constant, so the limit here and the buffer
            // there have to change together.
            FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, GUILD_ANNOUNCEMENT_UNITS, 0);
        }
        FrameCreate(m_frameId, BUTTON_STYLE, GUILD_MOTD_CHILD_EDIT_BUTTON, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_EDIT),
                    u"BtnEdit");
        FrameCreate(m_frameId, BUTTON_STYLE, GUILD_MOTD_CHILD_CANCEL, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_CANCEL),
                    u"BtnCancel");
        FrameCreate(m_frameId, BUTTON_STYLE, GUILD_MOTD_CHILD_SUBMIT, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_SUBMIT),
                    u"BtnSubmit");
        // Runs after the children exist, because it looks them up by id. It gives the panel its
        // first state: message and author from the guild client, box read-only, buttons by rank.
        LeaveEditing(true);
        for (u32 msg : MOTD_MESSAGES)
            FrameRegisterBroadcast(m_frameId, msg);
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId == GUILD_MOTD_CHILD_EDIT_BUTTON && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            StartEditing();
        } else if (n.childId == GUILD_MOTD_CHILD_CANCEL && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            LeaveEditing(true);
        } else if (n.childId == GUILD_MOTD_CHILD_SUBMIT && n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            Submit();
        } else if (n.childId == GUILD_MOTD_CHILD_EDIT && n.notifyId == CTL_EDIT_NOTIFY_ENTER && Editing()) {
            // Enter and Escape are sent on as clicks of Submit and Cancel, so keyboard and mouse
            // share one path. The Editing() test keeps a key pressed in the read-only box from
            // doing anything.
            FrameSendMessage(Child(GUILD_MOTD_CHILD_SUBMIT), CTL_BTN_MSG_CLICK, 0, 0);
        } else if (n.childId == GUILD_MOTD_CHILD_EDIT && n.notifyId == CTL_EDIT_NOTIFY_ESCAPE && Editing()) {
            FrameSendMessage(Child(GUILD_MOTD_CHILD_CANCEL), CTL_BTN_MSG_CLICK, 0, 0);
        }
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        const float w = f.x1 - f.x0;
        FrameSetRect(Child(GUILD_MOTD_CHILD_TITLE), {f.x0, f.y0}, {w, LINE});
        FrameSetRect(Child(GUILD_MOTD_CHILD_AUTHOR), {f.x0, f.y0 + LINE}, {w, LINE});
        // Example with the frame from 0 to 200: title at 0, author at 22, box from 48, buttons at
        // 178, so the box is 178 - 4 - 48 = 126 high. At a frame height of 74 or less nothing is
        // left for the box and its height is held at 0 instead of going negative.
        const float buttons = f.y1 - LINE;
        const float top = f.y0 + 2 * LINE + GAP;
        if (const FrameId edit = Child(GUILD_MOTD_CHILD_EDIT))
            FrameSetRect(edit, {f.x0, top}, {w, buttons - GAP > top ? buttons - GAP - top : 0});
        // The buttons are placed from the right edge leftwards, Submit outermost. With the edge at
        // 400 they start at 300, 196 and 92.
        float right = f.x1;
        for (u32 id : {GUILD_MOTD_CHILD_SUBMIT, GUILD_MOTD_CHILD_CANCEL, GUILD_MOTD_CHILD_EDIT_BUTTON}) {
            FrameSetRect(Child(id), {right - BUTTON_WIDTH, buttons}, {BUTTON_WIDTH, LINE});
            right -= BUTTON_WIDTH + GAP;
        }
    }

    // The words are the text and its author. A message that arrives during editing is dropped, so
    // it cannot overwrite what the officer is typing; nothing is lost, since LeaveEditing reads
    // the guild client again.
    void OnAnnouncement(const uintptr_t* words, u32 count) {
        if (Editing() || !words || count < 2)
            return;
        SetMessage((const char16_t*)words[0]);
        CtlTextSetText(Child(GUILD_MOTD_CHILD_AUTHOR), AuthorText((const char16_t*)words[1]));
    }
    // Demoted below the officers: the edit is given up and the buttons go.
    void OnRank(u32 rank) {
        const bool demoted = !IsOfficer(rank);
        // The click has to be sent before the enables below, while Cancel is still enabled and
        // Editing() still holds.
        if (demoted && Editing())
            FrameSendMessage(Child(GUILD_MOTD_CHILD_CANCEL), CTL_BTN_MSG_CLICK, 0, 0);
        // Read once, ahead of the enables, because changing Cancel changes the answer. A rise from
        // rank 4 to 5 in the middle of an edit therefore keeps the edit, while a rise from 3 to 4
        // enables only the Edit button.
        const bool editing = Editing();
        ShowButtons(!demoted);
        FrameEnable(Child(GUILD_MOTD_CHILD_SUBMIT), !demoted && editing);
        FrameEnable(Child(GUILD_MOTD_CHILD_CANCEL), !demoted && editing);
        FrameEnable(Child(GUILD_MOTD_CHILD_EDIT_BUTTON), !demoted && !editing);
        ReadOnly();
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    // The one record of the editing mode. Any code that enables or disables Cancel for another
    // reason would switch the mode too.
    bool Editing() const { return FrameIsEnabled(Child(GUILD_MOTD_CHILD_CANCEL)); }
    void ShowButtons(bool show) {
        for (u32 id : {GUILD_MOTD_CHILD_EDIT_BUTTON, GUILD_MOTD_CHILD_CANCEL, GUILD_MOTD_CHILD_SUBMIT})
            FrameShow(Child(id), show);
    }
    // A null text clears the box.
    void SetMessage(const char16_t* text) {
        if (const FrameId edit = Child(GUILD_MOTD_CHILD_EDIT))
            CtlEditSetText(edit, text ? text : u"");
    }
    void ReadOnly() {
        if (const FrameId edit = Child(GUILD_MOTD_CHILD_EDIT))
            FrameSendMessage(edit, CTL_EDIT_MSG_SET_READ_ONLY, !Editing(), 0);
    }
    void StartEditing() {
        // The rank is asked again at the click. Without officer rank Cancel stays disabled, so
        // Editing() is false, the box stays read-only and takes no focus.
        const bool officer = IsOfficer(GuildCliGetOwnRank());
        ShowButtons(officer);
        FrameEnable(Child(GUILD_MOTD_CHILD_SUBMIT), officer);
        FrameEnable(Child(GUILD_MOTD_CHILD_CANCEL), officer);
        FrameEnable(Child(GUILD_MOTD_CHILD_EDIT_BUTTON), false);
        // The edit begins from the guild client's current message, not from whatever the box held.
        SetMessage(GuildCliGetAnnouncement());
        // Must come after Cancel has been enabled, because the read-only state is derived from it.
        ReadOnly();
        if (Editing())
            if (const FrameId edit = Child(GUILD_MOTD_CHILD_EDIT))
                FrameSetFocus(edit);
        CtlTextSetText(Child(GUILD_MOTD_CHILD_AUTHOR), TextEncodeId(TEXT_EDITING));
    }
    // Back to the guild client's message and author; the box gives up the keyboard.
    void LeaveEditing(bool refill) {
        const bool officer = IsOfficer(GuildCliGetOwnRank());
        ShowButtons(officer);
        FrameEnable(Child(GUILD_MOTD_CHILD_SUBMIT), false);
        FrameEnable(Child(GUILD_MOTD_CHILD_CANCEL), false);
        FrameEnable(Child(GUILD_MOTD_CHILD_EDIT_BUTTON), officer);
        if (refill)
            SetMessage(GuildCliGetAnnouncement());
        // Cancel is disabled by now, so this makes the box read-only.
        ReadOnly();
        CtlTextSetText(Child(GUILD_MOTD_CHILD_AUTHOR), AuthorText(GuildCliGetAnnouncementAuthor()));
        // Focus is dropped only when the box itself holds it, so leaving the edit does not take
        // the keyboard from another frame.
        if (const FrameId edit = Child(GUILD_MOTD_CHILD_EDIT); edit && FrameHasFocus(edit))
            FrameSetFocus(0);
    }
    // The text goes out as a transaction of its own, so a refusal shows its box; the panel shows
    // the guild client's message until the server reports the new one.
    void Submit() {
        // Starts as all zeros, so without an edit box the text ends up empty instead of undefined.
        std::u16string text(GUILD_ANNOUNCEMENT_UNITS, u'\0');
        if (const FrameId edit = Child(GUILD_MOTD_CHILD_EDIT))
            CtlEditGetText(edit, GUILD_ANNOUNCEMENT_UNITS, text.data());
        // Cuts the buffer back to the text before its first zero: "Hi" in the zero-filled buffer
        // leaves a length of 2.
        text.resize(StrLen(text.c_str()));
        // The operand points into this local string. The transaction's record keeps only the name,
        // not the operand, and there is no name here, so null is passed.
        GuildTransactionStart(GUILD_TRANSACTION_ANNOUNCEMENT, (uintptr_t)text.c_str(), nullptr);
        LeaveEditing(true);
    }
};

// Handles the panel's two broadcasts and passes everything else to the instance procedure. Here
// wparam is the array of words and lparam their count. The broadcasts are answered with 1 even
// when there is no instance or too few words.
i32 MotdProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_GUILD_ANNOUNCEMENT || hdr.msgId == UI_MSG_GUILD_RANK) {
        if (CMotd* motd = UiCtlInstanceGet<CMotd>(hdr)) {
            const auto* words = (const uintptr_t*)wparam;
            if (hdr.msgId == UI_MSG_GUILD_ANNOUNCEMENT)
                motd->OnAnnouncement(words, (u32)lparam);
            else if (words && lparam >= 1)
                motd->OnRank((u32)words[0]);
        }
        return 1;
    }
    return UiCtlInstanceProc<CMotd>(hdr, wparam, lparam);
}

// ---- The history ---------------------------------------------------------------------------

class CHistory final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const FrameId title = FrameCreate(m_frameId, TITLE_STYLE, GUILD_HISTORY_CHILD_TITLE, CtlTextProc, 0, u"TxtTitle");
        CtlTextSetText(title, TextEncodeId(TEXT_HISTORY_TITLE));
        CtlTextSetColor(title, COLOR_TITLE);
        // A local is enough if the view needs the page description only while it is being created;
        // the list itself is reached later through CtlViewGetPage.
        const CtlViewPage page{0, CtlFrameListProc, 0};
        FrameCreate(m_frameId, VIEW_STYLE, GUILD_HISTORY_CHILD_EVENTS, UiCtlViewProc, (uintptr_t)&page, u"ListEvents");
        // The guild client's events are walked from index 0 until it answers null. Since Add moves
        // each one to the front, indexes 0, 1, 2 end up listed as 2, 1, 0.
        for (u32 i = 0; const GuildClient::Event* e = GuildCliGetEvent(i); ++i)
            Add(*e);
        FrameRegisterBroadcast(m_frameId, UI_MSG_GUILD_EVENT);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        FrameSetRect(FrameGetChild(m_frameId, GUILD_HISTORY_CHILD_TITLE), {f.x0, f.y0}, {f.x1 - f.x0, LINE});
        // The list takes what is left below the title: a frame 100 high leaves 74, and one of 26
        // or less leaves 0.
        const float top = f.y0 + LINE + GAP;
        FrameSetRect(FrameGetChild(m_frameId, GUILD_HISTORY_CHILD_EVENTS), {f.x0, top},
                     {f.x1 - f.x0, f.y1 > top ? f.y1 - top : 0});
    }
    // Each event at the front: the latest shows first.
    void Add(const GuildClient::Event& e) {
        const FrameId events = CtlViewGetPage(FrameGetChild(m_frameId, GUILD_HISTORY_CHILD_EVENTS));
        // The event's index is the item's id in the list, and the move below finds the item by it.
        const FrameId item = CtlFrameListAddItem(events, 0, e.index, CtlTextProc, 0);
        // The event's time is in the field called type, which is converted from days and minutes
        // here. The string is kept in a local so that its pointer holds through the TextEncode
        // call.
        const std::u16string date = ConstTimeFormatText(OsTimeFromDayMinute(e.type), true);
        // The event's text is inserted as a coded segment, so it has to be valid coded text. One
        // that fails the check is replaced by the text of id 0, and the event still shows with its
        // date.
        const char16_t* coded = TextValidateCoded(e.text) ? e.text : TextEncodeId(0);
        CtlTextSetText(item, TextEncode(TEXT_EVENT, TEXT_PARAM_SEGMENT1, date.c_str(), TEXT_PARAM_SEGMENT1 + 1, coded, 0u));
        CtlFrameListMoveItem(events, e.index, CTL_FRAMELIST_FIRST, 0);
    }
};

// The first word is a pointer to the event itself, not its index. A null pointer or an empty word
// array adds nothing, yet the message still counts as handled.
i32 HistoryProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    if (hdr.msgId == UI_MSG_GUILD_EVENT) {
        const auto* words = (const uintptr_t*)wparam;
        CHistory* history = UiCtlInstanceGet<CHistory>(hdr);
        if (history && words && lparam >= 1 && words[0])
            history->Add(*(const GuildClient::Event*)words[0]);
        return 1;
    }
    return UiCtlInstanceProc<CHistory>(hdr, wparam, lparam);
}

// ---- The page ------------------------------------------------------------------------------

class CStatus final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        FrameCreate(m_frameId, 0, GUILD_STATUS_CHILD_MOTD, MotdProc, 0, u"MOTD");
        FrameCreate(m_frameId, 0, GUILD_STATUS_CHILD_HISTORY, HistoryProc, 0, u"History");
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        // With a height of 400 the message panel gets 0 to 196 and the history 200 to 400; the gap
        // is taken from the upper panel.
        const float half = (f.y1 - f.y0) / 2;
        FrameSetRect(FrameGetChild(m_frameId, GUILD_STATUS_CHILD_MOTD), {f.x0, f.y0}, {f.x1 - f.x0, half - GAP});
        FrameSetRect(FrameGetChild(m_frameId, GUILD_STATUS_CHILD_HISTORY), {f.x0, f.y0 + half}, {f.x1 - f.x0, half});
    }
};

}  // namespace

// The page handles no guild broadcasts itself; both panels register for their own.
i32 GuildStatusProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<CStatus>(hdr, wparam, lparam);
}
