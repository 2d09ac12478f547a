// The game-account dialog of the login screen: the player picks one of the portal account's
// game accounts. The names come sorted; the log-in button sends the chosen one once.
#include <algorithm>
#include <string>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/FrText.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Account/ActLoginDialogs.h"
#include "Kx/Ui/Common/UiArt.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Shell/Ui.h"

namespace {

// Shows the account names in sorted order and reports one choice, or a cancel, to the parent.
// OnCreate copies and sorts the names and adds each list item under its index in m_names, which
// lets Selected turn the list's selection back into a name; the order of m_names must therefore
// not change afterwards. A pressed item notifies its parent, and when the list reports a changed
// selection, Refresh sets the log-in button to match. The button and an activated item both end in
// LogIn, which works once because m_issued is never reset.
enum : u32 {
    CHILD_TEXT = 0,
    CHILD_LIST = 1,
    CHILD_CANCEL = 2,
    CHILD_LOG_IN = 3,
    ITEM_CHILD_NAME = 0,
};

constexpr u32 STYLE_BUTTON = 0x20100, STYLE_NAME = 0x20300;
constexpr u32 TEXT_QUESTION = 88097, TEXT_LOG_IN = 173, TEXT_CANCEL = 24, TEXT_LITERAL = 8;
constexpr u32 TEXT_STYLE_NAME = 64;
constexpr u32 COLOR_NAME = 0xFFF0F0F0, COLOR_NAME_HOVER = 0xFFFFEAB8;
// UNBOUNDED is passed as the height limit when measuring, so that a child answers with the height
// it needs at the given width.
constexpr float ITEM_HEIGHT = 32, UNBOUNDED = 100000;
constexpr u32 LIST_NOTIFY_ACTIVATE = CTL_FRAMELIST_NOTIFY_ITEM, ACTIVATE_KIND = 8, ITEM_NOTIFY_SELECT = 7;
constexpr u32 URL_ACCOUNTS = 10;
constexpr u32 NAME_CHARS = 64;

// An item: the name over the selection highlight, brighter while the pointer is on it.
class ChooseAcctItem final : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        // The creation parameter is the name itself, passed as a literal so that it is shown as it
        // stands and not looked up by id.
        const FrameId name = FrameCreate(m_frameId, STYLE_NAME, ITEM_CHILD_NAME, CtlTextProc,
                                         (uintptr_t)TextEncode(TEXT_LITERAL, TEXT_PARAM_LITERAL1,
                                                               reinterpret_cast<const char16_t*>(createParam), 0u),
                                         nullptr);
        FrameSetTextStyle(name, TEXT_STYLE_NAME);
        CtlTextSetColor(name, COLOR_NAME);
    }
    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        switch (hdr.msgId) {
            // Selection happens on the press, not on the release, and the message is still passed
            // on.
            case FRAME_MSG_MOUSE_DOWN:
                FrameNotifyParent(m_frameId, ITEM_NOTIFY_SELECT, 0, 0);
                return CTL_PASS;
            case FRAME_MSG_MOUSE_FOCUS:
                CtlTextSetColor(FrameGetChild(m_frameId, ITEM_CHILD_NAME), wparam ? COLOR_NAME_HOVER : COLOR_NAME);
                // Kept for the paint handler, which has no other way to know where the pointer is;
                // the invalidation below makes the highlight follow.
                m_hover = wparam != 0;
                FrameInvalidateContent(m_frameId);
                return CTL_PASS;
            case FRAME_MSG_PAINTED: {
                const auto& p = *reinterpret_cast<const FramePaintedMsg*>(wparam);
                // The highlight belongs to the lowest layer only. Nonzero user data means that the
                // item is selected.
                if (p.layerMask & 1)
                    UiArtDrawHighlight(m_frameId, p.rect, 0, FrameGetUserData(m_frameId) != 0, m_hover, nullptr);
                return CTL_PASS;
            }
            default: return CTL_PASS;
        }
    }
    CtlAnswer OnControlMessage(const FrameMsgHeader& hdr, uintptr_t, uintptr_t) {
        if (hdr.msgId == CTL_FRAMELIST_ITEM_MSG_SELECTED || hdr.msgId == CTL_FRAMELIST_ITEM_MSG_DESELECTED) {
            // The selected state lives in the frame's user data as 1 or 0, where the paint handler
            // reads it; the repaint has to be asked for separately.
            FrameSetUserData(m_frameId, hdr.msgId == CTL_FRAMELIST_ITEM_MSG_SELECTED);
            FrameInvalidateContent(m_frameId);
            return 1;
        }
        return CTL_PASS;
    }
    CtlAnswer OnLayout(const FrameMsgHeader&, const FrameMsgLayout& layout) {
        const FrameRect& f = layout.frame;
        // The rectangle is set as a corner and a size, so the far corner is converted: x0 = 10 and
        // x1 = 210 give a width of 200.
        FrameSetRect(FrameGetChild(m_frameId, ITEM_CHILD_NAME), {f.x0, f.y0}, {f.x1 - f.x0, f.y1 - f.y0});
        return 1;
    }
    CtlAnswer OnMeasure(const FrameMsgHeader&, FrameMsgMeasure& measure) {
        // An item takes the full width it is offered and has a fixed height, whatever the length
        // of its name.
        measure.answer[0] = measure.maxWidth;
        measure.answer[1] = ITEM_HEIGHT;
        return 1;
    }

private:
    bool m_hover = false;
};

i32 ChooseAcctItemProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<ChooseAcctItem>(hdr, wparam, lparam);
}

class ActDlgChooseAcct final : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        const auto* names = reinterpret_cast<const ActChooseAccountNames*>(createParam);
        // A null parameter or a null array gives an empty list, not an error.
        for (u32 i = 0; names && names->names && i < names->count; ++i) {
            // Null entries are skipped, so m_names can be shorter than count. Names must be
            // null-terminated, as the full length is measured before it is cut: of 80 characters
            // the first 63 are kept.
            if (names->names[i])
                m_names.emplace_back(names->names[i], std::min<size_t>(NAME_CHARS - 1, std::char_traits<char16_t>::length(names->names[i])));
        }
        // Sorting has to precede the adding of items, whose codes are positions in the sorted
        // vector.
        std::stable_sort(m_names.begin(), m_names.end(), ActChooseAccountNameBefore);
        FrameCreate(m_frameId, 0, CHILD_TEXT, CtlTextMlProc, (uintptr_t)TextEncodeId(TEXT_QUESTION), nullptr);
        FrameCreate(m_frameId, STYLE_BUTTON, CHILD_LOG_IN, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_LOG_IN), u"BtnLogin");
        FrameCreate(m_frameId, STYLE_BUTTON, CHILD_CANCEL, UiCtlBtnProc, (uintptr_t)TextEncodeId(TEXT_CANCEL),
                    u"BtnCancel");
        const FrameId list = FrameCreate(m_frameId, 0, CHILD_LIST, CtlFrameListSelectProc, 0, u"List");
        // The vector is complete by now and is not changed later, so the text pointers handed to
        // the items stay valid while the dialog lives.
        for (u32 i = 0; i < (u32)m_names.size(); ++i)
            CtlFrameListAddItem(list, 0, i, ChooseAcctItemProc, (uintptr_t)m_names[i].c_str());
        // The first name is selected in advance, so the log-in button can be used at once. With no
        // names nothing is selected and Refresh disables it.
        if (!m_names.empty())
            CtlFrameListSelectItem(list, 0);
        Refresh();
    }

    CtlAnswer OnFrameMessage(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t) {
        if (hdr.msgId != FRAME_MSG_NOTIFY)
            return CTL_PASS;
        const auto& n = *reinterpret_cast<const NotifyParams*>(wparam);
        switch (n.childId) {
            case CHILD_LIST:
                if (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED || n.notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
                    Refresh();
                } else if (n.notifyId == LIST_NOTIFY_ACTIVATE && n.data) {
                    // The list wraps the item's own notification in its data, so the kind has to
                    // be read from the inner record.
                    const auto& item = *reinterpret_cast<const NotifyParams*>(n.data);
                    if (item.notifyId == ACTIVATE_KIND)
                        LogIn();
                }
                return 1;
            case CHILD_LOG_IN:
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
                    LogIn();
                return 1;
            case CHILD_CANCEL:
                if (n.notifyId == CTL_BTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, ACT_CHOOSE_ACCOUNT_NOTIFY_CANCEL, 0, 0);
                return 1;
            case CHILD_TEXT:
                // Only the link numbered 1 opens the page; other links are consumed without
                // effect.
                if (n.notifyId == CTLTEXTML_NOTIFY_LINK_CLICK && n.data == 1)
                    UiOpenUrl(URL_ACCOUNTS);
                return 1;
            default: return CTL_PASS;
        }
    }

    // Puts the text against the y1 edge, the buttons against the y0 edge and the list in between.
    // With y from 0 to 300, a text height of 40 and buttons 30 high, the text starts at 260 and
    // the list covers 30 to 260.
    CtlAnswer OnLayout(const FrameMsgHeader&, const FrameMsgLayout& layout) {
        const FrameRect& f = layout.frame;
        const float width = f.x1 - f.x0;
        const FrameId text = FrameGetChild(m_frameId, CHILD_TEXT);
        const float textHeight = text ? FrameMeasure(text, {width, UNBOUNDED}).y : 0;
        FrameSetRect(text, {f.x0, f.y1 - textHeight}, {width, textHeight});
        float x = f.x0, buttons = 0;
        // The buttons stand side by side from x0 at their measured sizes, the log-in button first;
        // the taller one sets the height of the row.
        for (u32 child : {CHILD_LOG_IN, CHILD_CANCEL}) {
            const FrameId button = FrameGetChild(m_frameId, child);
            const FrameVec2 size = FrameMeasure(button, {width, UNBOUNDED});
            FrameSetRect(button, {x, f.y0}, size);
            x += size.x;
            buttons = std::max(buttons, size.y);
        }
        // Held at 0 or above, because text and buttons together can be higher than the frame.
        const float listHeight = std::max(0.0f, f.y1 - f.y0 - textHeight - buttons);
        FrameSetRect(FrameGetChild(m_frameId, CHILD_LIST), {f.x0, f.y0 + buttons}, {width, listHeight});
        return 1;
    }

private:
    // Returns null when nothing is selected or the code lies outside the vector. The pointer leads
    // into m_names, so it outlives the call.
    const std::u16string* Selected() const {
        u32 code = 0;
        if (!CtlFrameListGetSelection(FrameGetChild(m_frameId, CHILD_LIST), &code) || code >= m_names.size())
            return nullptr;
        return &m_names[code];
    }

    void Refresh() {
        // The button is open only while a name is selected and no request has gone out.
        if (const FrameId button = FrameGetChild(m_frameId, CHILD_LOG_IN))
            FrameEnable(button, !m_issued && Selected() != nullptr);
    }

    void LogIn() {
        const std::u16string* name = Selected();
        // Activating an item comes here without passing the button, so its disabled state is not
        // enough and both conditions are tested again.
        if (m_issued || !name)
            return;  // one request per dialog
        // The parent gets a pointer to this copy, which stays valid as long as the dialog exists.
        m_chosen = *name;
        m_issued = true;
        Refresh();
        // Comes last, with m_issued already set: a second call during the notification does
        // nothing, and no member is touched after the parent has handled it.
        FrameNotifyParent(m_frameId, ACT_CHOOSE_ACCOUNT_NOTIFY_CHOSEN, (uintptr_t)m_chosen.c_str(), 0);
    }

    std::vector<std::u16string> m_names;
    std::u16string m_chosen;
    bool m_issued = false;
};

}  // namespace

// Orders names by their UTF-16 code units, without regard to language or case: Z (0x5A) comes
// before a (0x61), and ab before abc. Two equal names give false in both directions, as the sort
// requires.
bool ActChooseAccountNameBefore(const std::u16string& a, const std::u16string& b) {
    const size_t shorter = std::min(a.size(), b.size());
    for (size_t i = 0; i < shorter; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i];
    }
    // Equal over the shorter name: the shorter comes first, so that the order is a strict one.
    return a.size() < b.size();
}

i32 ActDlgChooseAcctProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return CtlInstanceProc<ActDlgChooseAcct>(hdr, wparam, lparam);
}
