// The friends window's rename dialog: the friend's current name and a box for the new one. The
// new name is checked as it is typed (the characters the territory lets through, then the
// built-in word filter at its first level); characters either changes are marked, the reason
// shows below and OK waits for a clean, non-empty name. OK asks the friend client to rename; the server's answer
// (UI_MSG_FRIEND_RENAMED) closes the dialog, or gives it back with the error shown.
#include <cstring>
#include <string>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Net/Const/ConstFilterChat.h"
#include "Kx/Comm/CommCli.h"
#include "Kx/Net/Cli/GcCli.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlEdit.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Social/GmFriends.h"
#include "Kx/UiMsg/UiMsg.h"
#include "Net/GameLib/GmChat.h"

namespace {

constexpr u32 OK_STYLE = 0x224000, CANCEL_STYLE = 0x222000, READ_ONLY_STYLE = 0;
constexpr u32 TEXT_OK = 445, TEXT_CANCEL = 444, TEXT_OLD_LABEL = 87531, TEXT_NEW_LABEL = 87532;
constexpr u32 TEXT_BAD_CHARACTERS = 715, TEXT_FILTERED_WORD = 1275;
constexpr u32 ERROR_COLOR = 0xFFFC423B;
constexpr u32 FILTER_BUILT_IN = 1;
constexpr u32 MARK_CHANGED = 1;
// The two buttons fill the width exactly, 2 x 125 = 250, and the labels leave 250 - 110 = 140 for
// the name boxes.
constexpr float WIDTH = 250, BUTTON_WIDTH = 125, LABEL_WIDTH = 110, ROW_GAP = 4;

class CGmFriendRename final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        ASSERTMSG(createParam, "createParam");
        const auto& record = *reinterpret_cast<const FriendRecord*>(createParam);
        // The record is read here and not kept: the dialog copies its id, identity and name, and
        // Rename looks the record up afresh.
        m_friendId = record.id;
        std::memcpy(m_guid, record.guid, sizeof m_guid);
        StrCopy(m_oldName, record.friendName, FRIEND_NAME_UNITS);

        const FrameId ok = FrameCreate(m_frameId, OK_STYLE, GM_FRIEND_RENAME_CHILD_OK, UiCtlBtnProc, 0, u"Ok");
        CtlBtnSetText(ok, TextEncodeId(TEXT_OK));
        // The new name starts empty, so OK is off until Check finds a name it accepts.
        FrameEnable(ok, false);
        const FrameId cancel = FrameCreate(m_frameId, CANCEL_STYLE, GM_FRIEND_RENAME_CHILD_CANCEL, UiCtlBtnProc, 0,
                                           u"Cancel");
        CtlBtnSetText(cancel, TextEncodeId(TEXT_CANCEL));
        FrameCreate(m_frameId, 0, GM_FRIEND_RENAME_CHILD_OLD_LABEL, CtlTextProc, (uintptr_t)TextEncodeId(TEXT_OLD_LABEL),
                    u"OldLabel");
        const FrameId old = FrameCreate(m_frameId, READ_ONLY_STYLE, GM_FRIEND_RENAME_CHILD_OLD, UiCtlEditProc, 0, u"Old");
        CtlEditSetText(old, m_oldName);
        FrameSendMessage(old, CTL_EDIT_MSG_SET_READ_ONLY, 1, 0);
        FrameCreate(m_frameId, 0, GM_FRIEND_RENAME_CHILD_NEW_LABEL, CtlTextProc, (uintptr_t)TextEncodeId(TEXT_NEW_LABEL),
                    u"NewLabel");
        const FrameId box = FrameCreate(m_frameId, FRAME_STYLE_TAB_STOP, GM_FRIEND_RENAME_CHILD_NEW, UiCtlEditProc, 0,
                                        u"New");
        // The limit leaves out the terminator; NewName reads with room for one unit more.
        FrameSendMessage(box, CTL_EDIT_MSG_SET_MAX_CHARS, FRIEND_NAME_UNITS, 0);
        // Hidden until ShowError has something to say. Its row is counted in the height all the
        // same, so the dialog does not change size when an error appears.
        const FrameId error = FrameCreate(m_frameId, FRAME_STYLE_HIDDEN, GM_FRIEND_RENAME_CHILD_ERROR, CtlTextProc, 0,
                                          u"Error");
        CtlTextSetColor(error, ERROR_COLOR);
        // Without this the server's answer would not reach the dialog, and the controls Rename
        // disabled would stay disabled.
        FrameRegisterBroadcast(m_frameId, UI_MSG_FRIEND_RENAMED);
        FrameSetFocus(box);
    }
    void OnNotify(const NotifyParams& n) override {
        switch (n.childId) {
            case GM_FRIEND_RENAME_CHILD_NEW:
                if (n.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                    Check();
                break;
            case GM_FRIEND_RENAME_CHILD_OK:
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
                    Rename();
                break;
            case GM_FRIEND_RENAME_CHILD_CANCEL:
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
                    FrameDestroy(m_frameId);
                break;
            default: break;
        }
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        measure.answer[0] = WIDTH;
        // With a row height of 20 this gives 4 x (20 + 4) = 96.
        measure.answer[1] = Rows() * (RowHeight() + ROW_GAP);
    }
    // Rows from the top: the current name, the new name, the error, the buttons.
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameRect& f = layout.frame;
        const float row = RowHeight();
        // y grows upward, so the rows are counted down from y1. In a height of 96 with rows of 20,
        // the old name sits at 76, the new one at 52 and the error at 28.
        float top = f.y1;
        const auto line = [&](u32 label, u32 box) {
            top -= row;
            FrameSetRect(Child(label), {f.x0, top}, {LABEL_WIDTH, row});
            FrameSetRect(Child(box), {f.x0 + LABEL_WIDTH, top}, {f.x1 - f.x0 - LABEL_WIDTH, row});
            top -= ROW_GAP;
        };
        line(GM_FRIEND_RENAME_CHILD_OLD_LABEL, GM_FRIEND_RENAME_CHILD_OLD);
        line(GM_FRIEND_RENAME_CHILD_NEW_LABEL, GM_FRIEND_RENAME_CHILD_NEW);
        top -= row;
        FrameSetRect(Child(GM_FRIEND_RENAME_CHILD_ERROR), {f.x0, top}, {f.x1 - f.x0, row});
        // The buttons hang from the bottom edge rather than from the running top, so spare height
        // ends up above them.
        FrameSetRect(Child(GM_FRIEND_RENAME_CHILD_OK), {f.x0, f.y0}, {BUTTON_WIDTH, row});
        FrameSetRect(Child(GM_FRIEND_RENAME_CHILD_CANCEL), {f.x1 - BUTTON_WIDTH, f.y0}, {BUTTON_WIDTH, row});
    }

    // The server's answer: without an error the dialog's work is done; with one the player may
    // try again, told why.
    void OnRenamed(const char16_t* name, u32 error) {
        // The message is a broadcast, so an answer that comes while this dialog is not waiting for
        // one is ignored.
        if (!m_asked)
            return;
        m_asked = false;
        if (!error) {
            FrameDestroy(m_frameId);
            return;
        }
        // OK is not enabled here: the refused name is still in the box, and the next edit runs
        // Check, which decides.
        FrameEnable(Child(GM_FRIEND_RENAME_CHILD_NEW), true);
        FrameEnable(Child(GM_FRIEND_RENAME_CHILD_CANCEL), true);
        const u32 text = CommCliGetResultTextId(error);
        // An error without a text of its own hides the error row; a missing name is replaced by an
        // empty one for the text's parameter.
        ShowError(text ? TextEncode(text, TEXT_PARAM_LITERAL1, name ? name : u"", 0u) : nullptr);
    }

private:
    FrameId Child(u32 id) const { return FrameGetChild(m_frameId, id); }
    static u32 Rows() { return 4; }
    // The cancel button sets the height for all rows; 20 stands in when it measures as nothing.
    float RowHeight() const {
        const FrameVec2 size = FrameMeasure(Child(GM_FRIEND_RENAME_CHILD_CANCEL), {BUTTON_WIDTH, 1000});
        return size.y > 0 ? size.y : 20;
    }
    std::u16string NewName() const {
        const FrameId box = Child(GM_FRIEND_RENAME_CHILD_NEW);
        // The buffer is made at full size for the control to write into, then cut at the
        // terminator.
        std::u16string text(FRIEND_NAME_UNITS + 1, u'\0');
        CtlEditGetText(box, FRIEND_NAME_UNITS + 1, text.data());
        text.resize(StrLen(text.c_str()));
        return text;
    }
    // Takes coded text; null clears the row and hides it.
    void ShowError(const char16_t* coded) {
        const FrameId error = Child(GM_FRIEND_RENAME_CHILD_ERROR);
        if (coded)
            CtlTextSetText(error, coded);
        else
            CtlTextSetLiteral(error, u"");
        FrameShow(error, coded != nullptr);
    }

    // Runs on each change of the box. The name passes two stages, territory check and then word
    // filter, and the result is compared unit by unit with what was typed to find the marks.
    void Check() {
        const std::u16string name = NewName();
        char16_t checked[FRIEND_NAME_UNITS + 1] = {};
        u32 flags = 0;
        GmChatTextValidate(checked, name.c_str(), FRIEND_NAME_UNITS + 1, GcGetTerritory(), true, &flags);
        char16_t filtered[FRIEND_NAME_UNITS + 1];
        // The filter works on a copy, so checked still shows what the first stage alone did; that
        // is how a bad character is told from a filtered word.
        StrCopy(filtered, checked, FRIEND_NAME_UNITS + 1);
        ConstFilterChatApply(filtered, FILTER_BUILT_IN);
        const bool invalid = flags != 0 || name != checked;
        // Word 0 is the count, then one mark per character. For a name of four whose third
        // character was changed the words are {4, 0, 0, 1, 0}.
        std::vector<u32> marks(1 + name.size(), 0);
        bool any = false;
        // The index test comes first and keeps the read inside filtered.
        for (size_t i = 0; i < name.size(); ++i)
            if (i >= FRIEND_NAME_UNITS || filtered[i] != name[i]) {
                marks[1 + i] = MARK_CHANGED;
                any = true;
            }
        // The marks are sent even when nothing differs, with a count of 0, so those of the
        // previous text do not linger.
        marks[0] = any ? (u32)name.size() : 0;
        FrameSendMessage(Child(GM_FRIEND_RENAME_CHILD_NEW), CTL_EDIT_MSG_SET_CHAR_MARKS, (uintptr_t)marks.data(), 0);
        const FrameId ok = Child(GM_FRIEND_RENAME_CHILD_OK);
        // Both are tested because the validation can raise flags without any character having
        // changed.
        if (!any && !invalid) {
            ShowError(nullptr);
            // An empty name shows no error, yet cannot be sent.
            FrameEnable(ok, !name.empty());
            return;
        }
        // When both stages object, the bad characters are the reason shown.
        ShowError(TextEncode(invalid ? TEXT_BAD_CHARACTERS : TEXT_FILTERED_WORD, TEXT_PARAM_LITERAL1, name.c_str(), 0u));
        FrameEnable(ok, false);
    }

    // The friend by its identity; a record the server never named (no identity yet) by the id
    // it had when the dialog opened, while it still holds the old name.
    void Rename() {
        const std::u16string name = NewName();
        const FriendRecord* r = FriendFindByGuid(m_guid);
        if (!r) {
            r = FriendGet(m_friendId);
            if (r && StrCmp(r->friendName, m_oldName) != 0)
                r = nullptr;
        }
        // Nothing has been disabled yet, so the dialog stays usable when the friend is gone or the
        // box is empty.
        if (!r || name.empty())
            return;
        // Until the answer comes the name cannot be edited, sent twice or cancelled; OnRenamed
        // gives the box and Cancel back.
        for (u32 child : {(u32)GM_FRIEND_RENAME_CHILD_NEW, (u32)GM_FRIEND_RENAME_CHILD_OK, (u32)GM_FRIEND_RENAME_CHILD_CANCEL})
            FrameEnable(Child(child), false);
        // Set before the request goes out, so an answer arriving during the call is not taken for
        // someone else's.
        m_asked = true;
        FriendRename(r->id, name.c_str());
    }

    u32 m_friendId = 0;
    u8 m_guid[FRIEND_GUID_BYTES] = {};
    char16_t m_oldName[FRIEND_NAME_UNITS] = {};
    // True from a request until its answer.
    bool m_asked = false;
};

}  // namespace

i32 GmFriendRenameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    // Caught before the general dispatch: wparam points to two words, the name and the error,
    // where error 0 means the rename went through.
    if (hdr.msgId == UI_MSG_FRIEND_RENAMED) {
        const auto* words = reinterpret_cast<const uintptr_t*>(wparam);
        UiCtlInstanceGet<CGmFriendRename>(hdr)->OnRenamed(reinterpret_cast<const char16_t*>(words[0]), (u32)words[1]);
        return 0;
    }
    return UiCtlInstanceProc<CGmFriendRename>(hdr, wparam, lparam);
}
