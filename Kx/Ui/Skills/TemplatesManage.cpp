// The template manage dialog: one page per template type, each a template list of the type's
// folder with a column of buttons. Delete removes the selected template's file (every open list
// drops it), rename opens a small box over the page that stores the template under a new name
// in the list's folder; open enters a selected folder. Results are posted in the chat.
#include <algorithm>
#include <string>

#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlPage.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Kx/Ui/Controls/UiCtlBtn.h"
#include "Kx/Ui/Controls/UiCtlDlg.h"
#include "Kx/Ui/Controls/UiCtlEdit.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlSkins.h"
#include "Kx/Ui/Skills/Templates.h"

namespace {

// Three frame classes work together through messages. The dialog hosts a page control with one
// page per type and destroys itself when a page's close notice comes through that control. A page
// keeps no copy of the list's selection: it asks the list again before it acts and whenever it
// sets its buttons. The rename box holds only a template id. When its rename button is pressed it
// asks the page for the folder, the page hands the buffer on to the list, and the box then
// destroys itself.
constexpr u32 MANAGE_PAGES_STYLE = 0x80, MANAGE_BUTTON_STYLE = 0x20100, MANAGE_RENAME_BOX_STYLE = 0x30;
constexpr u32 RENAME_BUTTON_STYLE = 0x20300, RENAME_NAME_STYLE = 0x20300, RENAME_PROMPT_STYLE = 0x300;
constexpr u32 RENAME_DIALOG_STYLE = 0x41;
constexpr TextId MANAGE_TEXT_SKILLS = 54206, MANAGE_TEXT_EQUIP = 54205, MANAGE_TEXT_CLOSE = 40, MANAGE_TEXT_DELETE = 54202;
constexpr TextId MANAGE_TEXT_OPEN_FOLDER = 59775, MANAGE_TEXT_UP = 27, MANAGE_TEXT_REFRESH = 59046;
constexpr TextId MANAGE_TEXT_RENAME = 63266, RENAME_TEXT_CANCEL = 24, RENAME_TEXT_PROMPT = 63267, RENAME_TEXT_TITLE = 63268;
// RENAME_NOTIFY_PATH below has the value 6 too. The receivers switch on the child id first, so a
// notice number needs to be unique only among the notices of one child.
constexpr u32 MANAGE_NOTIFY_PRESSED = 6, MANAGE_PAGE_NOTIFY_CLOSE = 6;
// What the rename box asks its page: the list's folder (data: char16_t[TEMPLATES_PATH_CHARS]).
constexpr u32 RENAME_NOTIFY_PATH = 6;
constexpr i32 MANAGE_MIN_WIDTH = 370, MANAGE_MIN_HEIGHT = 200;
constexpr float RENAME_BUTTON_WIDTH = 100, RENAME_GAP_BUTTONS = 8, RENAME_GAP_NAME = 16, RENAME_GAP_PROMPT = 4;

class CTemplatesManage final : public UiCtlInstanceBase {
public:
    // createParam points to the caller's struct and is read only here; nothing keeps the pointer.
    void OnCreate(uintptr_t createParam) override {
        ASSERTMSG(createParam, "msg.createParam");
        u32 type = reinterpret_cast<const TemplatesManageCreateParam*>(createParam)->type;
        // The count itself is accepted as "no particular type" and shows the skill page. A larger
        // value still fails the assert below.
        if (type == ACCOUNT_TEMPLATE_TYPES)
            type = ACCOUNT_TEMPLATE_TYPE_SKILL;
        ASSERTMSG(type < ACCOUNT_TEMPLATE_TYPES, "initialTemplateType < ACCOUNT_TEMPLATE_TYPES");
        const FrameId pages =
            FrameCreate(m_frameId, MANAGE_PAGES_STYLE, TEMPLATES_MANAGE_CHILD_PAGES, UiCtlPageProc, 0, nullptr);
        // The type serves twice: as the page's id in the control and as the create parameter of
        // the page, which takes it by value. The ids must stay equal to the types, or the show
        // message below would pick the wrong page.
        CtlPageAddPage(pages, TextEncodeId(MANAGE_TEXT_SKILLS), 0, ACCOUNT_TEMPLATE_TYPE_SKILL, TemplatesManagePageProc,
                       ACCOUNT_TEMPLATE_TYPE_SKILL);
        CtlPageAddPage(pages, TextEncodeId(MANAGE_TEXT_EQUIP), 0, ACCOUNT_TEMPLATE_TYPE_EQUIP, TemplatesManagePageProc,
                       ACCOUNT_TEMPLATE_TYPE_EQUIP);
        // Sent after both pages are added, since it names a page by its id.
        FrameSendMessage(pages, CTLPAGE_MSG_SHOW_PAGE, type, 0);
        FrameSetMinSize(m_frameId, MANAGE_MIN_WIDTH, MANAGE_MIN_HEIGHT);
    }
    void OnNotify(const NotifyParams& n) override {
        // The page control wraps what a page reports: the outer notice has the control's own
        // number, and the page's number sits in the struct behind n.data. Both have to be checked,
        // and null data is dropped.
        if (n.childId != TEMPLATES_MANAGE_CHILD_PAGES || n.notifyId != CTLPAGE_NOTIFY_PAGE || !n.data)
            return;
        if (reinterpret_cast<const CtlPageNotice*>(n.data)->notifyId == MANAGE_PAGE_NOTIFY_CLOSE)
            FrameDestroy(m_frameId);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        FrameSetRect(FrameGetChild(m_frameId, TEMPLATES_MANAGE_CHILD_PAGES), {0, 0},
                     {layout.clientWidth, layout.clientHeight});
    }
};

class CTemplatesManagePage final : public UiCtlInstanceBase {
public:
    // Here createParam is the type itself, not a pointer as in the dialog.
    void OnCreate(uintptr_t createParam) override {
        m_type = (u32)createParam;
        ASSERTMSG(m_type < ACCOUNT_TEMPLATE_TYPES, "m_templateType < ACCOUNT_TEMPLATE_TYPES");
        Button(TEMPLATES_MANAGE_CHILD_CLOSE, MANAGE_TEXT_CLOSE, 0);
        // The buttons start as they should look with no selection: delete visible but disabled,
        // open hidden. Update keeps one of the two visible from then on.
        Button(TEMPLATES_MANAGE_CHILD_DELETE, MANAGE_TEXT_DELETE, FRAME_STYLE_DISABLED);
        Button(TEMPLATES_MANAGE_CHILD_OPEN, MANAGE_TEXT_OPEN_FOLDER, FRAME_STYLE_HIDDEN);
        Button(TEMPLATES_MANAGE_CHILD_REFRESH, MANAGE_TEXT_REFRESH, 0);
        Button(TEMPLATES_MANAGE_CHILD_RENAME, MANAGE_TEXT_RENAME, FRAME_STYLE_DISABLED);
        // The list comes after the buttons, so a notice it might send while it takes its type
        // would find them in place. The type goes by message because the create parameter is 0.
        const FrameId list = FrameCreate(m_frameId, 0, TEMPLATES_MANAGE_CHILD_LIST, TemplatesListProc, 0, nullptr);
        FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_TYPE, m_type, 0);
    }
    void OnNotify(const NotifyParams& n) override {
        switch (n.childId) {
            case TEMPLATES_MANAGE_CHILD_CLOSE:
                if (n.notifyId == MANAGE_NOTIFY_PRESSED)
                    FrameNotifyParent(m_frameId, MANAGE_PAGE_NOTIFY_CLOSE, 0, 0);
                return;
            case TEMPLATES_MANAGE_CHILD_DELETE:
                if (n.notifyId == MANAGE_NOTIFY_PRESSED)
                    Delete();
                return;
            case TEMPLATES_MANAGE_CHILD_OPEN:
                if (n.notifyId == MANAGE_NOTIFY_PRESSED) {
                    // Entering a folder changes the selection, so the buttons are set again only
                    // after the list has handled the message.
                    FrameSendMessage(List(), TEMPLATES_LIST_MSG_ENTER_SELECTED, 0, 0);
                    Update();
                }
                return;
            case TEMPLATES_MANAGE_CHILD_REFRESH:
                if (n.notifyId == MANAGE_NOTIFY_PRESSED)
                    FrameSendMessage(List(), TEMPLATES_LIST_MSG_REFRESH, 0, 0);
                return;
            case TEMPLATES_MANAGE_CHILD_RENAME:
                if (n.notifyId == MANAGE_NOTIFY_PRESSED)
                    OpenRename();
                return;
            case TEMPLATES_MANAGE_CHILD_LIST:
                // The notice only says that something changed; Update asks the list for the
                // selection itself, so n.data is not needed.
                if (n.notifyId == TEMPLATES_LIST_NOTIFY_LEFT || n.notifyId == TEMPLATES_LIST_NOTIFY_SELECTED)
                    Update();
                return;
            case TEMPLATES_MANAGE_CHILD_RENAME_BOX:
                // n.data is the buffer on the box's stack. It is passed straight on, and the list
                // must fill it before this call returns, because the box reads it right after its
                // notice.
                if (n.notifyId == RENAME_NOTIFY_PATH && n.data)
                    FrameSendMessage(List(), TEMPLATES_LIST_MSG_GET_PATH, n.data, 0);
                return;
            default:
                return;
        }
    }
    // The buttons in a column at the right (close, delete or open, rename, refresh at the
    // bottom), the list 2 units from it.
    void OnLayout(const FrameMsgLayout& layout) override {
        // The helper places four of the buttons and returns the left edge of their column. Rename
        // is not among its arguments and is placed by hand below.
        const float x = TemplatesLayoutButtons(m_frameId, layout, TEMPLATES_MANAGE_CHILD_CLOSE,
                                               TEMPLATES_MANAGE_CHILD_DELETE, TEMPLATES_MANAGE_CHILD_OPEN,
                                               TEMPLATES_MANAGE_CHILD_REFRESH);
        // Adds up the heights that come before rename. Open is left out because it takes delete's
        // place. Heights of 24 and 24 put rename at an offset of 48.
        float top = 0;
        for (const u32 code : {TEMPLATES_MANAGE_CHILD_CLOSE, TEMPLATES_MANAGE_CHILD_DELETE})
            top += FrameMeasure(Child(code), {TEMPLATES_BUTTON_WIDTH, layout.clientHeight}).y;
        const FrameId rename = Child(TEMPLATES_MANAGE_CHILD_RENAME);
        const float h = FrameMeasure(rename, {TEMPLATES_BUTTON_WIDTH, layout.clientHeight}).y;
        FrameSetRect(rename, {x, top}, {TEMPLATES_BUTTON_WIDTH, h});
        // The clamp keeps the width from going negative in a very narrow window: x = 1 gives 0,
        // not -1.
        FrameSetRect(List(), {0, 0}, {std::max(x - 2, 0.0f), layout.clientHeight});
        // The box exists only while a rename is under way. It is centred at its measured size: a
        // box 208 wide in a client 370 wide starts at (370 - 208) / 2 = 81. One larger than the
        // client starts at 0 and runs over the far edge.
        if (const FrameId box = Child(TEMPLATES_MANAGE_CHILD_RENAME_BOX)) {
            const FrameVec2 size = FrameMeasure(box, {layout.clientWidth, layout.clientHeight});
            FrameSetRect(box, {std::max((layout.clientWidth - size.x) / 2, 0.0f), std::max((layout.clientHeight - size.y) / 2, 0.0f)},
                         size);
        }
    }

    u32 Type() const { return m_type; }

private:
    // Gives 0 when there is no such child; OnLayout and OpenRename use that to see whether a
    // rename box is open.
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    FrameId List() const { return Child(TEMPLATES_MANAGE_CHILD_LIST); }
    void Button(u32 code, TextId text, u32 style) {
        FrameCreate(m_frameId, MANAGE_BUTTON_STYLE | style, code, UiCtlBtnProc, (uintptr_t)TextEncodeId(text), nullptr);
    }
    // Starts from id 0 with isTemplate 1, which stands for "nothing selected" and is what the
    // callers get if the list writes no answer. Id 0 with isTemplate 0 is the ".." entry, any
    // other id with isTemplate 0 a folder.
    TemplatesListSelection Selection() const {
        TemplatesListSelection s{0, 1};
        FrameSendMessage(List(), TEMPLATES_LIST_MSG_GET_SELECTION, (uintptr_t)&s, 0);
        return s;
    }
    // Sets the buttons from the selection {id, isTemplate}. {7, 1} shows delete enabled; {0, 1}
    // shows it disabled; {5, 0} hides delete and shows open with the folder text; {0, 0} shows
    // open with the text for going up.
    void Update() {
        const TemplatesListSelection s = Selection();
        const FrameId del = Child(TEMPLATES_MANAGE_CHILD_DELETE), open = Child(TEMPLATES_MANAGE_CHILD_OPEN);
        // The text matters only while open is visible, so it is left alone for a template.
        if (!s.isTemplate)
            CtlBtnSetText(open, TextEncodeId(s.id ? MANAGE_TEXT_OPEN_FOLDER : MANAGE_TEXT_UP));
        FrameShow(open, !s.isTemplate);
        FrameShow(del, s.isTemplate != 0);
        FrameEnable(del, s.isTemplate && s.id);
        FrameEnable(Child(TEMPLATES_MANAGE_CHILD_RENAME), s.isTemplate != 0);
    }
    // Reads the selection anew and checks it, so a press that arrives with a folder or nothing
    // selected does nothing.
    void Delete() {
        const TemplatesListSelection s = Selection();
        if (!s.isTemplate || !s.id)
            return;
        TemplatesDelete(s.id);
        // Has to follow the delete: the selection read before it names a template that may be gone
        // by now.
        Update();
    }
    // The template is fixed here by its id, so a later change of selection does not change what
    // gets renamed. The folder is not fixed; it is asked for when the rename button is pressed.
    void OpenRename() {
        const TemplatesListSelection s = Selection();
        if (!s.isTemplate || !s.id)
            return;
        // The new box uses the same child code, so an open one has to go first, or Child would
        // have two frames to choose from.
        if (const FrameId old = Child(TEMPLATES_MANAGE_CHILD_RENAME_BOX))
            FrameDestroy(old);
        FrameCreate(m_frameId, MANAGE_RENAME_BOX_STYLE, TEMPLATES_MANAGE_CHILD_RENAME_BOX, TemplatesRenameProc, s.id,
                    nullptr);
    }

    // Out of range until OnCreate stores the page's type.
    u32 m_type = ACCOUNT_TEMPLATE_TYPES;
};

class CTemplatesRename final : public UiCtlInstanceBase {
public:
    // The create parameter is the template's id by value, and 0 is not allowed.
    void OnCreate(uintptr_t createParam) override {
        m_templateId = (u32)createParam;
        ASSERTMSG(m_templateId, "m_templateId");
        FrameCreate(m_frameId, RENAME_BUTTON_STYLE, TEMPLATES_RENAME_CHILD_CANCEL, UiCtlBtnProc,
                    (uintptr_t)TextEncodeId(RENAME_TEXT_CANCEL), nullptr);
        // Disabled because the name box starts empty; the box's changed notice enables it.
        FrameCreate(m_frameId, RENAME_BUTTON_STYLE | FRAME_STYLE_DISABLED, TEMPLATES_RENAME_CHILD_RENAME, UiCtlBtnProc,
                    (uintptr_t)TextEncodeId(MANAGE_TEXT_RENAME), nullptr);
        const FrameId name = FrameCreate(m_frameId, RENAME_NAME_STYLE, TEMPLATES_RENAME_CHILD_NAME, UiCtlEditProc, 0, nullptr);
        // The limit equals the size of the buffer that Name reads into.
        FrameSendMessage(name, CTL_EDIT_MSG_SET_MAX_CHARS, TEMPLATES_PATH_CHARS, 0);
        FrameSetFocus(name);
        const FrameId prompt =
            FrameCreate(m_frameId, RENAME_PROMPT_STYLE, TEMPLATES_RENAME_CHILD_PROMPT, CtlTextProc, 0, nullptr);
        CtlTextSetText(prompt, TextEncodeId(RENAME_TEXT_PROMPT));
        FrameAddClass(m_frameId, UiCtlDlgProc, RENAME_DIALOG_STYLE);
        const char16_t* old = AccountCliTemplateGetName(m_templateId);
        // A template without a stored name gives an empty literal, so the title never gets a null
        // pointer.
        FrameSetTitle(m_frameId, TextEncode(RENAME_TEXT_TITLE, TEXT_PARAM_LITERAL1, old ? old : u"", 0u));
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId == TEMPLATES_RENAME_CHILD_CANCEL && n.notifyId == MANAGE_NOTIFY_PRESSED) {
            FrameDestroy(m_frameId);
        } else if (n.childId == TEMPLATES_RENAME_CHILD_RENAME && n.notifyId == MANAGE_NOTIFY_PRESSED) {
            Rename();
        } else if (n.childId == TEMPLATES_RENAME_CHILD_NAME && n.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            // Checked again at each change, so deleting the last character disables the button. A
            // name made only of spaces counts as a name.
            FrameEnable(Child(TEMPLATES_RENAME_CHILD_RENAME), !Name().empty());
        }
    }
    // The prompt at the top, the name box below it, the two buttons in the bottom row.
    void OnLayout(const FrameMsgLayout& layout) override {
        // Each row's offset builds on the measured height of the one before. With a prompt 20 high
        // and a name box 24 high, the name starts at 20 + 4 = 24 and the buttons at 24 + 24 + 16 =
        // 64.
        const FrameVec2 p = FrameMeasure(Child(TEMPLATES_RENAME_CHILD_PROMPT), {layout.clientWidth, layout.clientHeight});
        FrameSetRect(Child(TEMPLATES_RENAME_CHILD_PROMPT), {0, 0}, {layout.clientWidth, p.y});
        const float nameTop = p.y + RENAME_GAP_PROMPT;
        const FrameVec2 b = FrameMeasure(Child(TEMPLATES_RENAME_CHILD_NAME), {layout.clientWidth, layout.clientHeight});
        FrameSetRect(Child(TEMPLATES_RENAME_CHILD_NAME), {0, nameTop}, {layout.clientWidth, b.y});
        const float buttonsTop = nameTop + b.y + RENAME_GAP_NAME;
        float x = 0;
        // Cancel is placed at x = 0 and rename at 100 + 8 = 108.
        for (const u32 code : {TEMPLATES_RENAME_CHILD_CANCEL, TEMPLATES_RENAME_CHILD_RENAME}) {
            const FrameId button = Child(code);
            const float h = FrameMeasure(button, {RENAME_BUTTON_WIDTH, layout.clientHeight}).y;
            FrameSetRect(button, {x, buttonsTop}, {RENAME_BUTTON_WIDTH, h});
            x += RENAME_BUTTON_WIDTH + RENAME_GAP_BUTTONS;
        }
    }
    // Must use the same widths and gaps as OnLayout, or the rows would not fit the box. The width
    // is 2 * 100 + 8 = 208; rows of 20, 24 and 24 give a height of 20 + 4 + 24 + 16 + 24 = 88.
    // Cancel's height stands for the whole button row.
    void OnMeasure(FrameMsgMeasure& measure) override {
        const float width = 2 * RENAME_BUTTON_WIDTH + RENAME_GAP_BUTTONS;
        const float p = FrameMeasure(Child(TEMPLATES_RENAME_CHILD_PROMPT), {width, measure.maxHeight}).y;
        const float b = FrameMeasure(Child(TEMPLATES_RENAME_CHILD_NAME), {width, measure.maxHeight}).y;
        const float h = FrameMeasure(Child(TEMPLATES_RENAME_CHILD_CANCEL), {RENAME_BUTTON_WIDTH, measure.maxHeight}).y;
        measure.answer[0] = width;
        measure.answer[1] = p + RENAME_GAP_PROMPT + b + RENAME_GAP_NAME + h;
    }

private:
    FrameId Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    std::u16string Name() const {
        // Zero filled, so the result is an empty string if the control writes nothing.
        char16_t text[TEMPLATES_PATH_CHARS] = {};
        FrameSendMessage(Child(TEMPLATES_RENAME_CHILD_NAME), CTL_EDIT_MSG_GET_TEXT, TEMPLATES_PATH_CHARS, (uintptr_t)text);
        return text;
    }
    void Rename() {
        const std::u16string name = Name();
        if (name.empty())
            return;
        char16_t path[TEMPLATES_PATH_CHARS] = {};
        // Answered during the call by way of the page and its list. If nobody answers, the path
        // stays empty.
        FrameNotifyParent(m_frameId, RENAME_NOTIFY_PATH, (uintptr_t)path, 0);
        TemplatesRename(m_templateId, path, name.c_str());
        // Comes last because the notice needs the frame and the rename needs the id. The box
        // closes whatever the rename led to.
        FrameDestroy(m_frameId);
    }

    u32 m_templateId = 0;
};

}  // namespace

// The three procs hand each message to the instance class that belongs to the frame. They stand
// outside the unnamed namespace because frames are created by these functions, here and elsewhere.
i32 TemplatesManageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<CTemplatesManage>(hdr, wparam, lparam);
}

i32 TemplatesManagePageProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<CTemplatesManagePage>(hdr, wparam, lparam);
}

i32 TemplatesRenameProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<CTemplatesRename>(hdr, wparam, lparam);
}
