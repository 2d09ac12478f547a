// The two rename dialogs of the select screen. The free rename opens in place of Play for a
// character the server asks to rename (status 107); the paid rename, behind the "CharRename"
// button, spends one of the account's bought renames, once the player typed the old name and
// confirmed. Each waits for its answer (37 free, 203 paid) behind the network box and stays open
// for another try when the server refuses the name.
#include <algorithm>
#include <cstring>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Dialog/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Account/ActLogin.h"
#include "Kx/Ui/Common/UiError.h"
#include "Kx/Ui/Common/UiNameCreator.h"
#include "Kx/Ui/Common/UiRuleMarks.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Pregame/UiChInt.h"
#include "Kx/Ui/Pregame/UiChSelect.h"
#include "Kx/Ui/Pregame/UiChSelectList.h"
#include "Kx/Ui/Shell/UiModules.h"
#include "Net/GameLib/GmNames.h"

namespace {

constexpr u32 TEXT_CANCEL = 444, TEXT_RENAME = 445, TEXT_OLD_NAME = 446;
constexpr u32 TEXT_EXPLAIN = 87530, TEXT_TYPE_OLD = 87531, TEXT_NEW_NAME = 87532, TEXT_NONE_LEFT = 87733,
              TEXT_SOME_LEFT = 87734, TEXT_TYPED_DIFFERS = 87735, TEXT_TYPED_MATCHES = 87736, TEXT_CONFIRM = 87755,
              TEXT_YES = 25, TEXT_NO = 26;
constexpr u32 STYLE_CANCEL = 0x222300, STYLE_RENAME = 0x224300, STYLE_EDIT = 0x2C300, STYLE_LINE = 0x20300;
constexpr u32 STYLE_CONFIRM = 0x254000;
constexpr u32 CONFIRM_NOTIFY_YES = DLGMSG_NOTIFY_BTN6;
// The typed text and m_canonical share this size, so TypedMatches can compare them with one limit.
constexpr u32 TYPED_CHARS = 64;
// UNBOUNDED is handed to FrameMeasure as the height limit, so a child wraps at the width given and
// reports the full height it needs.
constexpr float COLUMN_WIDTH = 450, BUTTON_MAX_WIDTH = 100, MARK_WIDTH = 32, UNBOUNDED = 100000;

// What both dialogs share: the old name, the rename button's request behind the network box,
// and the answer.
class UiChRenameBase : public UiCtlInstanceBase {
public:
    // Start disables the dialog and OnAppMessage enables it again. Passing true makes the name
    // entry follow that state along with the buttons, which the updates on a child's notification
    // leave alone.
    void OnEnable(bool) override { Update(true); }

    // The two children both dialogs treat alike are settled here; the rest goes to the derived
    // class, because the same child ids mean different controls in the two dialogs.
    void OnNotify(const NotifyParams& n) override {
        switch (n.childId) {
            case UI_CH_RENAME_CHILD_CANCEL:
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) {
                    // The parent hears of it before the frame goes, while the dialog can still
                    // send.
                    FrameNotifyParent(m_frameId, UI_CH_DIALOG_NOTIFY_CANCELLED, 0, 0);
                    FrameDestroy(m_frameId);
                }
                return;
            case UI_CH_RENAME_CHILD_WAIT:
                // This only asks for the request to be cancelled. The wait box stays and m_asked
                // remains set until the answer arrives and OnAppMessage clears both.
                if (n.notifyId == UI_CH_DIALOG_NOTIFY_CANCELLED)
                    GcCancel(GC_KIND_RENAME_CHARACTER);
                return;
            default: OnChildNotify(n); return;
        }
    }

    // The message is a broadcast, so much of what comes here belongs to others. The kind and
    // m_asked are tested before the record, so the mismatch lines in the log appear only for an
    // answer this dialog could be waiting for.
    void OnAppMessage(const void* record) override {
        const auto& msg = *reinterpret_cast<const ActAppMessage*>(record);
        GcRenameRecord answer;
        if (msg.kind != m_answerKind || !m_asked ||
            !UiChRenameAnswerMatches(msg.data, msg.bytes, m_oldName, m_newName, &answer))
            return;
        // Cleared before anything else, so a second answer with the same names is ignored.
        m_asked = false;
        if (const FrameId wait = Child(UI_CH_RENAME_CHILD_WAIT))
            FrameDestroy(wait);
        FrameEnable(m_frameId, true);
        if (answer.result == GC_RESULT_OK) {
            // Runs before the parent is notified, so a count of renames left that is read during
            // the notification already includes this one.
            OnRenamed();
            UiChRenamed renamed{};
            std::memcpy(renamed.oldName, m_oldName, sizeof renamed.oldName);
            std::memcpy(renamed.newName, m_newName, sizeof renamed.newName);
            // The record is a local: the receiver must copy what it keeps before the call returns.
            FrameNotifyParent(m_frameId, UI_CH_DIALOG_NOTIFY_DONE, (uintptr_t)&renamed, 0);
            FrameDestroy(m_frameId);
        } else if (answer.result != GC_RESULT_CANCELLED) {
            // A refusal leaves the dialog open and enabled for another name. A cancelled request
            // ends just as quietly, without an error box.
            UiErrorCreateFromResult(m_frameId, UI_CH_RENAME_CHILD_ERROR, msg.kind, msg.data, msg.bytes);
        }
    }

protected:
    // The answer kind is what tells the two dialogs' answers apart; it must belong to the request
    // that the derived Ask sends.
    explicit UiChRenameBase(u32 answerKind) : m_answerKind(answerKind) {}

    virtual void OnChildNotify(const NotifyParams& n) = 0;
    // Recomputes which buttons can be pressed from the present input. With entryFollows the new
    // name's entry is also enabled or disabled with the dialog.
    virtual void Update(bool entryFollows) = 0;
    virtual void Ask(const char16_t* oldName, const char16_t* newName) = 0;
    virtual void OnRenamed() {}

    FrameId Child(u32 child) const { return FrameGetChild(m_frameId, child); }

    // Must run first in OnCreate, since the texts made after it quote m_oldName. A null parameter
    // gives an empty name. Without the registration here the server's answer would not reach
    // OnAppMessage.
    void TakeOldName(uintptr_t createParam) {
        StrCopy(m_oldName, createParam ? reinterpret_cast<const char16_t*>(createParam) : u"", GC_NAME_UNITS + 1);
        FrameRegisterBroadcast(m_frameId, FRAME_MSG_APP_MESSAGE);
    }

    void CreateButtons() {
        FrameCreate(m_frameId, STYLE_CANCEL, UI_CH_RENAME_CHILD_CANCEL, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_CANCEL),
                    nullptr);
        // Rename starts disabled; Update enables it once the input passes.
        FrameCreate(m_frameId, STYLE_RENAME | FRAME_STYLE_DISABLED, UI_CH_RENAME_CHILD_RENAME, UiCtlBtnProc,
                    (uintptr_t)TextEncodeId(TEXT_RENAME), nullptr);
    }

    // The name entry's name, and whether it passes its rules and differs from the old name.
    bool NewNameValid(u32 entryChild, char16_t name[GC_NAME_UNITS + 1]) const {
        const FrameId entry = Child(entryChild);
        // Starts at 0, so an entry that does not answer counts as invalid.
        u32 valid = 0;
        FrameSendMessage(entry, UI_NAME_CREATOR_MSG_IS_VALID, 0, (uintptr_t)&valid);
        name[0] = 0;
        FrameSendMessage(entry, UI_NAME_CREATOR_MSG_GET_NAME, GC_NAME_UNITS + 1, (uintptr_t)name);
        // Ends the text in the last unit whatever the entry wrote there.
        name[GC_NAME_UNITS] = 0;
        return valid && name[0] && StrCmp(name, m_oldName, GC_NAME_UNITS + 1) != 0;
    }

    // Reads the new name and asks the server behind the network box.
    void Start(u32 entryChild) {
        // The name is read straight into m_newName, the copy that the answer is later matched
        // with, and is checked again here rather than trusting the button's state.
        if (!NewNameValid(entryChild, m_newName))
            return;
        FrameEnable(m_frameId, false);
        FrameCreate(m_frameId, 0, UI_CH_RENAME_CHILD_WAIT, UiModules().netWaitProc, 0, nullptr);
        // Set before Ask, so an answer delivered during that call would still be taken.
        m_asked = true;
        Ask(m_oldName, m_newName);
    }

    void LayoutButtons(const FrameRect& f) const {
        UiChPlaceButtonPair(Child(UI_CH_RENAME_CHILD_RENAME), Child(UI_CH_RENAME_CHILD_CANCEL), f, BUTTON_MAX_WIDTH);
    }
    FrameVec2 ButtonSize() const {
        return UiChButtonPairSize(Child(UI_CH_RENAME_CHILD_RENAME), Child(UI_CH_RENAME_CHILD_CANCEL), BUTTON_MAX_WIDTH);
    }

    char16_t m_oldName[GC_NAME_UNITS + 1] = {};
    // The name last read by Start. It must not change while m_asked is set, or the answer would be
    // ignored as one for other names.
    char16_t m_newName[GC_NAME_UNITS + 1] = {};

private:
    u32 m_answerKind;
    // True from Start until the matching answer, whatever its result.
    bool m_asked = false;
};

// Lays children out top to bottom in a column of the width, from the top.
struct Column {
    // `top` is the upper edge of the room still free. Heights grow upwards, so a child 20 high put
    // at top 300 gets its origin at 280, and 280 is the next top.
    float x, width, top;
    void Put(FrameId child, float indent = 0) {
        // A missing child takes up no height.
        if (!child)
            return;
        const float height = FrameMeasure(child, {width - indent, UNBOUNDED}).y;
        FrameSetRect(child, {x + indent, top - height}, {width - indent, height});
        top -= height;
    }
};

// The free rename: the old name as a line of text, the new name's entry below it and the two
// buttons. Here the ENTRY child is the name creator, unlike in the paid dialog.
class UiChRename final : public UiChRenameBase {
public:
    UiChRename() : UiChRenameBase(GC_APP_RENAME_ALT) {}

    void OnCreate(uintptr_t createParam) override {
        TakeOldName(createParam);
        CreateButtons();
        const FrameId entry = FrameCreate(m_frameId, 0, UI_CH_RENAME_CHILD_ENTRY, UiNameCreatorProc,
                                          UI_NAME_CREATOR_CHARACTER, nullptr);
        FrameCreate(m_frameId, STYLE_LINE, UI_CH_RENAME_CHILD_OLD_NAME, CtlTextProc,
                    (uintptr_t)TextEncode(TEXT_OLD_NAME, TEXT_PARAM_LITERAL1, m_oldName, 0u), nullptr);
        FrameSetFocus(entry);
        // Needs the entry made above, because the rename button's state is read from it.
        Update(false);
    }

    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        // The column fills downwards from the top edge while the button pair stands on the bottom
        // edge. The two meet without overlap when the frame has the height OnMeasure asked for.
        Column c{f.x0, f.x1 - f.x0, f.y1};
        c.Put(Child(UI_CH_RENAME_CHILD_OLD_NAME));
        c.Put(Child(UI_CH_RENAME_CHILD_ENTRY));
        LayoutButtons(f);
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const float width = std::min(measure.maxWidth, COLUMN_WIDTH);
        // Adds up the same children that OnLayout stacks: with buttons 30 high, a line of 20 and
        // an entry of 60 it answers 110. A child added to one must be added to the other.
        float height = ButtonSize().y;
        for (u32 child : {UI_CH_RENAME_CHILD_OLD_NAME, UI_CH_RENAME_CHILD_ENTRY})
            height += FrameMeasure(Child(child), {width, UNBOUNDED}).y;
        measure.answer[0] = width;
        measure.answer[1] = height;
    }

private:
    void OnChildNotify(const NotifyParams& n) override {
        if (n.childId == UI_CH_RENAME_CHILD_RENAME && n.notifyId == CTL_BTN_NOTIFY_CLICKED)
            Start(UI_CH_RENAME_CHILD_ENTRY);
        else if (n.childId == UI_CH_RENAME_CHILD_ENTRY && n.notifyId == UI_NAME_CREATOR_NOTIFY_CHECKED)
            Update(false);
    }
    void Update(bool entryFollows) override {
        const bool enabled = FrameIsEnabled(m_frameId);
        char16_t name[GC_NAME_UNITS + 1];
        // The name itself is not needed here; the buffer only serves the check. A disabled dialog
        // skips the check altogether.
        FrameEnable(Child(UI_CH_RENAME_CHILD_RENAME), enabled && NewNameValid(UI_CH_RENAME_CHILD_ENTRY, name));
        FrameEnable(Child(UI_CH_RENAME_CHILD_CANCEL), enabled);
        if (entryFollows)
            FrameEnable(Child(UI_CH_RENAME_CHILD_ENTRY), enabled);
    }
    void Ask(const char16_t* oldName, const char16_t* newName) override { GcRenameCharacterAlt(oldName, newName); }
};

// The paid rename. Mind the child ids: ENTRY is the edit box for typing the old name, and OLD_NAME
// is the name creator that takes the new one.
class UiChPaidRename final : public UiChRenameBase {
public:
    UiChPaidRename() : UiChRenameBase(GC_APP_RENAME) {}

    void OnCreate(uintptr_t createParam) override {
        TakeOldName(createParam);
        CreateButtons();
        // The old name goes through the same GmNameFormat as the typed text, so differences which
        // that formatting removes do not count as a mismatch.
        StrCopy(m_canonical, m_oldName, TYPED_CHARS);
        GmNameFormat(m_canonical);
        FrameCreate(m_frameId, STYLE_LINE, UI_CH_RENAME_CHILD_TYPE_LABEL, CtlTextProc,
                    (uintptr_t)TextEncodeId(TEXT_TYPE_OLD), nullptr);
        const FrameId typed = FrameCreate(m_frameId, STYLE_EDIT, UI_CH_RENAME_CHILD_ENTRY, CtlEditProc, 0, nullptr);
        FrameCreate(m_frameId, STYLE_LINE, UI_CH_RENAME_CHILD_NEW_LABEL, CtlTextProc,
                    (uintptr_t)TextEncodeId(TEXT_NEW_NAME), nullptr);
        FrameCreate(m_frameId, 0, UI_CH_RENAME_CHILD_OLD_NAME, UiNameCreatorProc, UI_NAME_CREATOR_CHARACTER, nullptr);
        // Counted once for the explanation and the first check line, which keep this number while
        // the dialog is open. Ready asks for the count afresh.
        const u32 left = UiChRenamesLeft();
        FrameCreate(m_frameId, STYLE_LINE, UI_CH_RENAME_CHILD_EXPLAIN, CtlTextMlProc,
                    (uintptr_t)TextEncode(TEXT_EXPLAIN, TEXT_PARAM_LITERAL1, m_oldName, TEXT_PARAM_NUM1, left, 0u),
                    nullptr);
        MarkLine(UI_CH_RENAME_CHILD_LEFT_MARK, UI_CH_RENAME_CHILD_LEFT_TEXT, left != 0,
                 left ? TEXT_SOME_LEFT : TEXT_NONE_LEFT);
        // The text here is only a placeholder to create the line; Update below sets the real mark
        // and text.
        MarkLine(UI_CH_RENAME_CHILD_MATCH_MARK, UI_CH_RENAME_CHILD_MATCH_TEXT, false, TEXT_NEW_NAME);
        FrameSetFocus(typed);
        Update(false);
    }

    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        // Capped at the width OnMeasure used, so texts wrap to the heights that were measured even
        // in a wider frame.
        Column c{f.x0, std::min(f.x1 - f.x0, COLUMN_WIDTH), f.y1};
        for (u32 child : {UI_CH_RENAME_CHILD_EXPLAIN, UI_CH_RENAME_CHILD_TYPE_LABEL, UI_CH_RENAME_CHILD_ENTRY,
                          UI_CH_RENAME_CHILD_NEW_LABEL, UI_CH_RENAME_CHILD_OLD_NAME}) {
            c.Put(Child(child));
        }
        for (const auto& line : MARK_LINES) {
            // The mark hangs from the line's top, and the line takes the larger of text and mark.
            // From top 200, a text 20 high leaves the next top at 168 because the mark needs 32,
            // while a text 50 high leaves it at 150.
            const float top = c.top;
            c.Put(Child(line[1]), MARK_WIDTH);
            FrameSetRect(Child(line[0]), {c.x, top - MARK_WIDTH}, {MARK_WIDTH, MARK_WIDTH});
            c.top = std::min(c.top, top - MARK_WIDTH);
        }
        LayoutButtons(f);
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        const float width = std::min(measure.maxWidth, COLUMN_WIDTH);
        float height = ButtonSize().y;
        for (u32 child : {UI_CH_RENAME_CHILD_EXPLAIN, UI_CH_RENAME_CHILD_TYPE_LABEL, UI_CH_RENAME_CHILD_ENTRY,
                          UI_CH_RENAME_CHILD_NEW_LABEL, UI_CH_RENAME_CHILD_OLD_NAME})
            height += FrameMeasure(Child(child), {width, UNBOUNDED}).y;
        // The same larger-of-the-two rule as in OnLayout, with the text measured in the width left
        // beside the mark.
        for (const auto& line : MARK_LINES)
            height += std::max(MARK_WIDTH, FrameMeasure(Child(line[1]), {width - MARK_WIDTH, UNBOUNDED}).y);
        measure.answer[0] = width;
        measure.answer[1] = height;
    }

private:
    // Pairs of mark child and text child, from top to bottom.
    static constexpr u32 MARK_LINES[2][2] = {{UI_CH_RENAME_CHILD_LEFT_MARK, UI_CH_RENAME_CHILD_LEFT_TEXT},
                                             {UI_CH_RENAME_CHILD_MATCH_MARK, UI_CH_RENAME_CHILD_MATCH_TEXT}};

    // A check line: the pass or fail mark and its text, made or changed.
    void MarkLine(u32 markChild, u32 textChild, bool holds, u32 text) {
        const u32 image = holds ? UI_RULE_MARK_HOLDS : UI_RULE_MARK_FAILS;
        // Whether the mark exists decides between changing and creating, so OnCreate and Update
        // can both call this. The mark and its text are always made together.
        if (const FrameId mark = Child(markChild)) {
            CtlImageListSetImage(mark, UiRuleMarks(), image);
            CtlTextSetText(Child(textChild), TextEncodeId(text));
            return;
        }
        const CtlImageListImage record{UiRuleMarks(), image};
        FrameCreate(m_frameId, 0, markChild, CtlImageListProc, (uintptr_t)&record, nullptr);
        FrameCreate(m_frameId, STYLE_LINE, textChild, CtlTextProc, (uintptr_t)TextEncodeId(text), nullptr);
    }

    bool TypedMatches() const {
        // Zeroed, so an edit box that gives no text compares as empty.
        char16_t typed[TYPED_CHARS] = {};
        CtlEditGetText(Child(UI_CH_RENAME_CHILD_ENTRY), TYPED_CHARS, typed);
        GmNameFormat(typed);
        // Without the test of m_oldName an empty edit box would match when the dialog was opened
        // with no name.
        return m_oldName[0] && !StrCmp(typed, m_canonical, TYPED_CHARS);
    }

    void OnChildNotify(const NotifyParams& n) override {
        switch (n.childId) {
            case UI_CH_RENAME_CHILD_RENAME:
                // A click asks for confirmation first, and a box that is already open is not made
                // twice.
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED && !Child(UI_CH_RENAME_CHILD_CONFIRM)) {
                    const FrameId box = FrameCreate(m_frameId, STYLE_CONFIRM, UI_CH_RENAME_CHILD_CONFIRM,
                                                    UiCtlDlgMsgProc, 0, nullptr);
                    FrameAddClass(box, UiCtlDlgProc, 0);
                    FrameSendMessage(box, DLG_MSG_MSG_SET_TEXT, (uintptr_t)TextEncodeId(TEXT_CONFIRM), 0);
                    FrameSendMessage(box, DLG_MSG_MSG_SET_BTN6_TEXT, (uintptr_t)TextEncodeId(TEXT_YES), 0);
                    FrameSendMessage(box, DLG_MSG_MSG_SET_BTN4_TEXT, (uintptr_t)TextEncodeId(TEXT_NO), 0);
                }
                break;
            case UI_CH_RENAME_CHILD_CONFIRM:
                // Checked again at this point, because the answer to the box comes some time after
                // the click that opened it.
                if (n.notifyId == CONFIRM_NOTIFY_YES && Ready())
                    Start(UI_CH_RENAME_CHILD_OLD_NAME);
                break;
            case UI_CH_RENAME_CHILD_ENTRY:
                if (n.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                    Update(false);
                break;
            case UI_CH_RENAME_CHILD_OLD_NAME:
                if (n.notifyId == UI_NAME_CREATOR_NOTIFY_CHECKED)
                    Update(false);
                break;
            default: break;
        }
    }

    // The old name typed, a valid new one and a rename left.
    bool Ready() const {
        char16_t name[GC_NAME_UNITS + 1];
        return TypedMatches() && NewNameValid(UI_CH_RENAME_CHILD_OLD_NAME, name) && UiChRenamesLeft() != 0;
    }

    void Update(bool entryFollows) override {
        // While the dialog is disabled, the match line and the rename button keep their last
        // state; the next update with the dialog enabled recomputes them.
        const bool enabled = FrameIsEnabled(m_frameId);
        FrameEnable(Child(UI_CH_RENAME_CHILD_CANCEL), enabled);
        if (enabled) {
            const bool matches = TypedMatches();
            MarkLine(UI_CH_RENAME_CHILD_MATCH_MARK, UI_CH_RENAME_CHILD_MATCH_TEXT, matches,
                     matches ? TEXT_TYPED_MATCHES : TEXT_TYPED_DIFFERS);
            FrameEnable(Child(UI_CH_RENAME_CHILD_RENAME), Ready());
        }
        if (entryFollows)
            FrameEnable(Child(UI_CH_RENAME_CHILD_OLD_NAME), enabled);
    }

    void Ask(const char16_t* oldName, const char16_t* newName) override { GcRenameCharacter(oldName, newName); }
    // Counts the spent rename locally, so UiChRenamesLeft drops at once.
    void OnRenamed() override { GcIncRenameCount(); }

    // The old name as GmNameFormat leaves it; compared with, never sent or shown.
    char16_t m_canonical[TYPED_CHARS] = {};
};

}  // namespace

u32 UiChRenamesLeft() {
    // The counts are unsigned, hence the comparison before subtracting: 3 bought and 1 used leave
    // 2, while 2 bought and 3 used give 0 instead of wrapping to a huge number.
    const u32 bought = GcGetAccountItemCount(UI_CH_ACCOUNT_ITEM_RENAMES), used = GcGetRenameCount();
    return bought > used ? bought - used : 0;
}

bool UiChRenameAnswerMatches(const void* data, u32 bytes, const char16_t* oldName, const char16_t* newName,
                             GcRenameRecord* out) {
    // A longer record is accepted and its leading part used; a shorter one is refused before it is
    // read.
    if (!data || bytes < sizeof(GcRenameRecord)) {
        LogMsg(2, "Character rename: an answer of %u bytes ignored", bytes);
        return false;
    }
    // Copied rather than cast, so the data needs no particular alignment. `out` is already filled
    // when the names turn out not to match, so callers may use it only after a true result.
    std::memcpy(out, data, sizeof *out);
    if (!UiChNameIs(oldName, out->oldName) || !UiChNameIs(newName, out->newName)) {
        LogMsg(2, "Character rename: an answer for other names ignored");
        return false;
    }
    return true;
}

i32 UiChRenameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<UiChRename>(hdr, wparam, lparam);
}

i32 UiChPaidRenameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Passed on for every message before the dialog sees it, since MarkLine takes its images from
    // the rule marks.
    UiRuleMarksClassMessage(hdr.msgId);
    return UiCtlInstanceProc<UiChPaidRename>(hdr, wparam, lparam);
}
