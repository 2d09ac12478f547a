// The template list: the items directly inside a current folder of a type's store, moving into
// folders and back up, the order the list keeps and what a name typed into the save box selects,
// and the list control the load, save and manage dialogs embed. The list's current folder starts
// and ends with a backslash; the store names folders relative to the type's folder without them.
#include <algorithm>
#include <string>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrDraw.h"
#include "Engine/Frame/FrText.h"
#include "Kx/Account/Account.h"
#include "Kx/Ui/Common/UiArt.h"
#include "Kx/Ui/Controls/UiCtlInstance.h"
#include "Kx/Ui/Controls/UiCtlPanel.h"
#include "Kx/Ui/Controls/UiCtlTip.h"
#include "Kx/Ui/Controls/UiCtlView.h"
#include "Kx/Ui/Skills/Templates.h"
#include "Kx/UiMsg/UiMsg.h"

namespace {

// The store's name of the current folder: the path without its outer backslashes.
std::u16string StoreFolder(const char16_t* path) {
    // A null path counts as the top. "\Team\Fire\" gives "Team\Fire", and "\" gives an empty
    // string, which is how the top folder is recognised.
    std::u16string folder = path ? path : u"";
    while (!folder.empty() && folder.front() == u'\\')
        folder.erase(folder.begin());
    while (!folder.empty() && folder.back() == u'\\')
        folder.pop_back();
    return folder;
}

bool AtTop(const char16_t* path) {
    return StoreFolder(path).empty();
}

// The last part of a folder's path.
const char16_t* LastPart(const char16_t* folderPath) {
    // Returns a pointer into the argument, so it lives no longer than that string. "Team\Fire"
    // gives "Fire", and a path without a backslash is returned whole.
    const char16_t* slash = StrChrRev(folderPath, u'\\');
    return slash ? slash + 1 : folderPath;
}

// Without a target, or for a template that is not a skill template, nothing is held against it. A
// skill template whose data does not load counts as one that cannot be applied.
bool CannotApply(u32 templateId, u32 targetAgent) {
    if (!targetAgent || AccountCliTemplateGetType(templateId) != ACCOUNT_TEMPLATE_TYPE_SKILL)
        return false;
    AccountTemplateDataSkill data{};
    u32 result = TEMPLATE_RESULT_OK;
    return !AccountCliTemplateGetSkill(templateId, &data, &result) || !TemplatesSkillsCanApply(targetAgent, data, nullptr);
}

}  // namespace

// The resulting order is "..", folders, templates that can be applied, then those that cannot,
// each group sorted by its text. It answers whether `a` belongs after `b`, the reverse of what a
// standard sort asks.
bool TemplatesListSortsAfter(const TemplatesListEntry& a, const TemplatesListEntry& b) {
    const bool aFolder = a.kind != TEMPLATES_ENTRY_TEMPLATE, bFolder = b.kind != TEMPLATES_ENTRY_TEMPLATE;
    // With one folder and one template, `a` comes after exactly when it is the template.
    if (aFolder != bFolder)
        return !aFolder;
    if (aFolder) {
        if ((a.kind == TEMPLATES_ENTRY_UP) != (b.kind == TEMPLATES_ENTRY_UP))
            return b.kind == TEMPLATES_ENTRY_UP;
    } else if (a.cannotApply != b.cannotApply) {
        return a.cannotApply;
    }
    // The strict comparison makes equal texts give false both ways round, as a sort needs; the
    // stable sort then keeps such entries in the order they were found.
    return TextCompareNumeric(a.text.c_str(), b.text.c_str()) > 0;
}

// `out` is cleared first, so a type whose templates are not loaded yet gives an empty list and not
// a stale one. The ".." entry is added only below the top folder.
void TemplatesListEntries(u32 type, const char16_t* path, u32 targetAgent, std::vector<TemplatesListEntry>* out) {
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
    out->clear();
    if (!AccountCliTemplateIsReady(type))
        return;
    const std::u16string folder = StoreFolder(path);
    if (!folder.empty())
        out->push_back({TEMPLATES_ENTRY_UP, 0, false, u".."});
    // The walk starts at id 0, and each call moves `id` on until none is left. The entry's text is
    // the folder's whole path in the store, not just its last part.
    for (u32 id = 0; AccountCliTemplateFolderNext(type, folder.c_str(), &id);)
        out->push_back({TEMPLATES_ENTRY_FOLDER, id, false, AccountCliTemplateFolderGetPath(id)});
    for (u32 id = 0; AccountCliTemplateNextInFolder(type, folder.c_str(), &id);) {
        if (AccountCliTemplateGetStore(id) == ACCOUNT_TEMPLATE_STORE_LOCAL)
            out->push_back({TEMPLATES_ENTRY_TEMPLATE, id, CannotApply(id, targetAgent), AccountCliTemplateGetName(id)});
    }
    // The list's rule tells whether an item sorts after another; sorting wants "before".
    std::stable_sort(out->begin(), out->end(),
                     [](const TemplatesListEntry& a, const TemplatesListEntry& b) { return TemplatesListSortsAfter(b, a); });
}

// Takes the type from the template itself and looks only directly inside the folder, so a template
// in a subfolder gives false.
bool TemplatesListHolds(const char16_t* path, u32 templateId) {
    const u32 type = AccountCliTemplateGetType(templateId);
    const std::u16string folder = StoreFolder(path);
    for (u32 id = 0; AccountCliTemplateNextInFolder(type, folder.c_str(), &id);) {
        if (id == templateId)
            return true;
    }
    return false;
}

// Works out the new path apart and writes `*path` only on success, so a refused move leaves the
// caller where it was. Entering "Team\Fire" gives "\Team\Fire\"; going up from there gives
// "\Team\", and once more "\".
bool TemplatesListChangeFolder(std::u16string* path, const TemplatesListEntry& entry) {
    std::u16string next;
    if (entry.kind == TEMPLATES_ENTRY_FOLDER) {
        next = u"\\" + std::u16string(AccountCliTemplateFolderGetPath(entry.id)) + u"\\";
    } else if (entry.kind == TEMPLATES_ENTRY_UP) {
        if (AtTop(path->c_str()))
            return false;
        const std::u16string folder = StoreFolder(path->c_str());
        // No inner backslash means the folder lies directly under the top, so going up leads to
        // the lone backslash.
        const size_t slash = folder.rfind(u'\\');
        next = slash == std::u16string::npos ? u"\\" : u"\\" + folder.substr(0, slash) + u"\\";
    } else {
        return false;
    }
    // A length equal to the limit is refused too, since a buffer of TEMPLATES_PATH_CHARS also has
    // to hold the terminator when the path is copied out.
    if (next.size() >= TEMPLATES_PATH_CHARS)
        return false;
    *path = next;
    return true;
}

// A trailing backslash decides what is looked for: "Fire\" means a folder or "..", while "Fire"
// means a template. `out` is written only when something matches.
bool TemplatesSaveNameSelects(u32 type, const char16_t* path, const char16_t* typedName, TemplatesListEntry* out) {
    ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
    const std::u16string folder = StoreFolder(path);
    std::u16string name = typedName ? typedName : u"";
    if (!name.empty() && name.back() == u'\\') {
        // The backslash has to go before comparing, because the stored names carry none at their
        // end.
        name.pop_back();
        for (u32 id = 0; AccountCliTemplateFolderNext(type, folder.c_str(), &id);) {
            if (!StrCmpI(LastPart(AccountCliTemplateFolderGetPath(id)), name.c_str())) {
                *out = {TEMPLATES_ENTRY_FOLDER, id, false, AccountCliTemplateFolderGetPath(id)};
                return true;
            }
        }
        // Tried only after the real folders, and only below the top, where the list has a ".."
        // entry.
        if (name == u".." && !folder.empty()) {
            *out = {TEMPLATES_ENTRY_UP, 0, false, u".."};
            return true;
        }
        return false;
    }
    // An empty name box selects nothing, and the templates need not be walked.
    if (name.empty())
        return false;
    for (u32 id = 0; AccountCliTemplateNextInFolder(type, folder.c_str(), &id);) {
        if (!StrCmpI(AccountCliTemplateGetName(id), name.c_str())) {
            *out = {TEMPLATES_ENTRY_TEMPLATE, id, false, AccountCliTemplateGetName(id)};
            return true;
        }
    }
    return false;
}

// ---- The list control ----

namespace {

constexpr u32 LIST_PATH_STYLE = 0x300, LIST_PATH_TEXT_STYLE = 3, LIST_TEMPLATES_VIEW_STYLE = 0x20200;
constexpr u32 LIST_WAIT_STYLE = 0x80, LIST_WAIT_Z = 1;
// Codes the item frames send to their parent. The list control below acts on the open and re-sort
// ones when its view passes them on.
constexpr u32 LIST_ITEM_NOTIFY_OPEN = 8, LIST_ITEM_NOTIFY_RESORT = 9, LIST_ITEM_NOTIFY_SELECT = 7;
constexpr float LIST_WAIT_FADE_SECONDS = 0.25f;
// The item icons: three 16 x 16 images (folder, "..", template) of a 64 x 16 art file.
constexpr u32 LIST_ICON_ART = TEMPLATES_LIST_ICON_ART, LIST_ICON_FORMAT = 17, LIST_ICON_OP = 7, LIST_ICON_OP_ARG = 384;
constexpr u32 LIST_ICON_FOLDER = 0, LIST_ICON_UP = 1, LIST_ICON_TEMPLATE = 2, LIST_ICON_COUNT = 3;
constexpr Coord2u LIST_ICON_SIZE{16, 16}, LIST_ICON_ART_SIZE{TEMPLATES_LIST_ICON_SHEET[0], TEMPLATES_LIST_ICON_SHEET[1]};
constexpr float LIST_ICON_TOP = 4, LIST_TEXT_LEFT = 20, LIST_ITEM_MIN_HEIGHT = 20;
constexpr u32 LIST_IMAGE_LAYER = 5;
constexpr u32 TIP_SUMMARY_STYLE = 0x280 | TEMPLATES_SUMMARY_STYLE_PASSIVE;
constexpr u32 LIST_COLOR_SELECTED = 0xFFFFEAB8, LIST_COLOR = 0xFFF0F0F0;
constexpr u32 LIST_COLOR_ERROR_SELECTED = 0xFFB4B4B4, LIST_COLOR_ERROR = 0xFFA0A0A0;
constexpr float LIST_TEMPLATE_ITEM_BORDER[4] = {1.0f, 0, 1.0f, 2.0f};

// The icons, loaded while any item of the kind exists.
HFrameImageList s_listIcons[2];
// How many live items use each icon set: index 0 counts folder items and index 1 template items.
u32 s_listIconUsers[2];

// The count is tested before it is raised, so only the step from 0 to 1 loads the images and later
// items share them.
void ListIconsAcquire(u32 which) {
    if (s_listIconUsers[which]++)
        return;
    char16_t path[FILE_ID_MAX_PATH];
    FilePathFromId(LIST_ICON_ART, path);
    s_listIcons[which] = FrameImageListCreate(LIST_ICON_FORMAT, LIST_ICON_OP, LIST_ICON_OP_ARG, LIST_ICON_SIZE,
                                              LIST_ICON_ART_SIZE, path, LIST_ICON_COUNT);
}

// Each release must pair with one acquire of the same set. The images are closed when the last
// item leaves, and the cleared handle lets painting see that there are none. A load that gave no
// handle has nothing to close.
void ListIconsRelease(u32 which) {
    ASSERT(s_listIconUsers[which]);
    if (--s_listIconUsers[which] || !s_listIcons[which])
        return;
    HandleClose(s_listIcons[which]);
    s_listIcons[which] = nullptr;
}

// The entry an item frame stands for (a frame that is no item gives a template entry of id 0).
TemplatesListEntry ListEntryOf(FrameId item) {
    TemplatesListEntry entry;
    u32 isFolder = 0, value = 0;
    FrameSendMessage(item, TEMPLATES_LIST_ITEM_MSG_IS_FOLDER, 0, (uintptr_t)&isFolder);
    FrameSendMessage(item, TEMPLATES_LIST_ITEM_MSG_GET_VALUE, 0, (uintptr_t)&value);
    // The receiver writes straight into the string at this address, so both ends must agree that
    // the parameter points to a std::u16string.
    FrameSendMessage(item, TEMPLATES_LIST_ITEM_MSG_GET_TEXT, 0, (uintptr_t)&entry.text);
    // The same value message means two things: a folder item answers with its id, where 0 is "..",
    // and a template item answers with its error flag. A template's id therefore cannot be learned
    // here, and `entry.id` keeps its default.
    if (isFolder) {
        entry.kind = value ? TEMPLATES_ENTRY_FOLDER : TEMPLATES_ENTRY_UP;
        entry.id = value;
    } else {
        entry.cannotApply = value != 0;
    }
    return entry;
}

// The part an item shares: selection, hover, painting and measuring its icon and name.
class TemplatesListItem : public UiCtlInstanceBase {
public:
    virtual std::u16string Name() const = 0;
    virtual bool IsFolder() const = 0;
    virtual std::u16string DecodedText() const = 0;
    // A folder item gives its folder id here, a template item whether it is refused; IsFolder
    // tells which meaning applies.
    virtual u32 Value() const = 0;
    virtual u32 Icon() const = 0;
    virtual u32 Color() const { return m_selected ? LIST_COLOR_SELECTED : LIST_COLOR; }
    // Must give the same answer for the whole life of the item, because creation and destruction
    // both use it to keep the icon counts paired.
    virtual u32 IconSet() const = 0;

    // A derived class that overrides this has to call it, or the release in OnDestroy would find a
    // count that was never raised.
    void OnCreate(uintptr_t) override { ListIconsAcquire(IconSet()); }
    void OnDestroy() override { ListIconsRelease(IconSet()); }
    void OnClientBorder(float border[4]) override {
        for (u32 i = 0; i < 4; ++i)
            border[i] = LIST_TEMPLATE_ITEM_BORDER[i];
    }
    void OnMouseDown(const FrameMouseMsg& mouse) override {
        // Selecting can make the owner destroy this item, so the frame id is copied first and
        // checked before the second notification. Opening a folder refills the list and destroys
        // the item as well, which is why nothing touches the object after that call.
        const FrameId self = m_frameId;
        FrameNotifyParent(self, LIST_ITEM_NOTIFY_SELECT, 0, 0);
        if ((mouse.doubleClick & 1) && FrameIsValid(self) && !FrameIsDestroying(self))
            FrameNotifyParent(self, LIST_ITEM_NOTIFY_OPEN, 1, 0);
    }
    // The highlight is drawn according to mouse focus, so gaining or losing it needs a repaint.
    void OnMouseFocus(bool) override { FrameInvalidateContent(m_frameId); }
    void OnPainted(const FramePaintedMsg& painted) override {
        const std::u16string name = Name();
        // Text and images are separate layers, and only those named in the mask are added in this
        // pass.
        if (painted.layerMask & (1u << FRAME_LAYER_TEXT)) {
            const FrameRect rect{painted.rect.x0 + LIST_TEXT_LEFT, painted.rect.y0, painted.rect.x1, painted.rect.y1};
            FrameAddText(m_frameId, name.c_str(), (u32)name.size(), rect,
                         FrameTextAlign::SINGLE_LINE | FrameTextAlign::CENTER_V, FRAME_TEXT_STYLE_DEFAULT, 0, Color(),
                         nullptr, nullptr, FRAME_LAYER_TEXT);
        }
        if (painted.layerMask & (1u << LIST_IMAGE_LAYER)) {
            if (const HFrameImageList icons = s_listIcons[IconSet()]) {
                // For a rectangle starting at 0, 0 the icon covers x from 0 to 16 and y from 4 to
                // 20, which leaves 4 units before the text at 20 and just fits the minimum height.
                const FrameRect icon{painted.rect.x0, painted.rect.y0 + LIST_ICON_TOP,
                                     painted.rect.x0 + LIST_ICON_SIZE.x, painted.rect.y0 + LIST_ICON_TOP + LIST_ICON_SIZE.y};
                FrameAddImage(m_frameId, icon, icons, Icon(), LIST_IMAGE_LAYER, nullptr);
            }
            UiArtDrawHighlight(m_frameId, painted.rect, LIST_IMAGE_LAYER, m_selected, FrameHasMouseFocus(m_frameId),
                               nullptr);
        }
    }
    // Adds the icon's share to the width and keeps the height from falling below the icon's. A
    // name measuring 50 by 14 gives an item of 70 by 20.
    void OnMeasure(FrameMsgMeasure& measure) override {
        const std::u16string name = Name();
        FrameRect box{};
        TextLayoutResult result{TextLayoutResult::WANT_RECT, &box, nullptr, nullptr, nullptr};
        FrameMeasureText(m_frameId, name.c_str(), (u32)name.size(), {0, 0, measure.maxWidth, measure.maxHeight},
                         FrameTextAlign::SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0, &result);
        measure.answer[0] = box.x1 - box.x0 + LIST_TEXT_LEFT;
        measure.answer[1] = std::max(box.y1 - box.y0, LIST_ITEM_MIN_HEIGHT);
    }

    void SetSelected(bool selected) {
        // The list must report selecting and deselecting in turn; a repeated message for the same
        // state trips this.
        ASSERTMSG(m_selected != selected, selected ? "!m_selected" : "m_selected");
        m_selected = selected;
        FrameInvalidateContent(m_frameId);
    }

protected:
    bool m_selected = false;
};

// An item for a folder, or for ".." when its folder id is 0. The name, value and icon all follow
// from that one id.
class TemplatesListFolderItem final : public TemplatesListItem {
public:
    void OnCreate(uintptr_t createParam) override {
        TemplatesListItem::OnCreate(createParam);
        m_folderId = (u32)createParam;
    }
    // Shows only the last part of the path, while DecodedText gives the whole of it. The list
    // sorts by the latter, and within one parent folder the two differ only by a shared beginning.
    std::u16string Name() const override {
        if (!m_folderId)
            return u"..";
        const char16_t* path = AccountCliTemplateFolderGetPath(m_folderId);
        ASSERTMSG(path, "directoryName");
        return LastPart(path);
    }
    bool IsFolder() const override { return true; }
    std::u16string DecodedText() const override {
        return m_folderId ? AccountCliTemplateFolderGetPath(m_folderId) : u"..";
    }
    u32 Value() const override { return m_folderId; }
    u32 Icon() const override { return m_folderId ? LIST_ICON_FOLDER : LIST_ICON_UP; }
    u32 IconSet() const override { return 0; }

private:
    u32 m_folderId = 0;
};

class TemplatesListTemplateItem final : public TemplatesListItem {
public:
    void OnCreate(uintptr_t createParam) override {
        TemplatesListItem::OnCreate(createParam);
        m_templateId = (u32)createParam;
        ASSERTMSG(m_templateId, "m_templateId");
        // There is no target yet, so this first pass refuses nothing. The list sends the target
        // right after adding the item, which then judges itself and renews its tooltip.
        TemplatesListItemUpdate();
        SetTip();
        // Broadcasts reach this frame's procedure, which passes them to OnTemplateUpdated and
        // OnProfessionBits: edited template data or newly opened professions can change whether
        // the template may be applied.
        FrameRegisterBroadcast(m_frameId, UI_MSG_TEMPLATE_UPDATED);
        FrameRegisterBroadcast(m_frameId, UI_MSG_PROFESSION_BITS);
    }
    std::u16string Name() const override {
        const char16_t* name = AccountCliTemplateGetName(m_templateId);
        ASSERTMSG(name, "templateName");
        return name;
    }
    bool IsFolder() const override { return false; }
    std::u16string DecodedText() const override { return Name(); }
    u32 Value() const override { return m_error; }
    u32 Icon() const override { return LIST_ICON_TEMPLATE; }
    u32 IconSet() const override { return 1; }
    // A refused template is shown in grey, with its own shade when selected; otherwise the shared
    // colours apply.
    u32 Color() const override {
        if (m_error)
            return m_selected ? LIST_COLOR_ERROR_SELECTED : LIST_COLOR_ERROR;
        return TemplatesListItem::Color();
    }
    // Both the refusal and the tooltip depend on the target, so both are renewed. The early return
    // spares that work when the same agent is sent again.
    void SetTarget(u32 agent) {
        if (agent == m_target)
            return;
        m_target = agent;
        TemplatesListItemUpdate();
        SetTip();
    }
    void OnTemplateUpdated(u32 templateId) {
        if (templateId == m_templateId)
            TemplatesListItemUpdate();
    }
    void OnProfessionBits(u32 agent) {
        // Without a target there is nothing to judge, and an agent id of 0 in the message must not
        // pass for a match.
        if (m_target && agent == m_target)
            TemplatesListItemUpdate();
    }

    // Whether the template cannot be applied to the target: its data does not load or the rules
    // refuse it. Without a target nothing is refused. A change re-sorts the item.
    void TemplatesListItemUpdate() {
        bool error = false;
        if (m_target) {
            u32 result = TEMPLATE_RESULT_OK;
            if (AccountCliTemplateGetType(m_templateId) == ACCOUNT_TEMPLATE_TYPE_SKILL) {
                AccountTemplateDataSkill data{};
                error = !AccountCliTemplateGetSkill(m_templateId, &data, &result) ||
                        !TemplatesSkillsCanApply(m_target, data, nullptr);
            } else {
                AccountTemplateDataEquip data{};
                error = !AccountCliTemplateGetEquip(m_templateId, &data, &result) ||
                        !TemplatesEquipmentCanApply(m_target, data, nullptr, nullptr);
            }
        }
        // Only a real change goes on, so an update that alters nothing causes neither a repaint
        // nor a move in the list.
        if (error == m_error)
            return;
        m_error = error;
        FrameInvalidateContent(m_frameId);
        // Sent after `m_error` is stored, because repositioning compares items by asking each for
        // its current value.
        FrameNotifyParent(m_frameId, LIST_ITEM_NOTIFY_RESORT, 0, 0);
    }

private:
    // The template's summary as the item's tooltip, judged against the target.
    void SetTip() {
        const TemplatesTipCreateParam tip{m_templateId, m_target};
        FrameSetTooltip(m_frameId, 0, TemplatesTipProc, (uintptr_t)&tip, sizeof tip);
    }

    u32 m_templateId = 0;
    u32 m_target = 0;
    bool m_error = false;
};

// Handles the messages that both kinds of item answer and leaves the rest to the general instance
// procedure. `T` must be the class the frame's own procedure creates, since the instance is
// fetched as that type.
template <class T>
i32 ListItemDispatch(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case CTL_FRAMELIST_ITEM_MSG_DESELECTED:
            UiCtlInstanceGet<T>(hdr)->SetSelected(false);
            return 0;
        case CTL_FRAMELIST_ITEM_MSG_SELECTED:
            UiCtlInstanceGet<T>(hdr)->SetSelected(true);
            return 0;
        case TEMPLATES_LIST_ITEM_MSG_IS_FOLDER:
            // A null result pointer is tolerated here and for the text, whereas the value message
            // asserts one.
            if (lparam)
                *(u32*)lparam = UiCtlInstanceGet<T>(hdr)->IsFolder();
            return 0;
        case TEMPLATES_LIST_ITEM_MSG_GET_TEXT:
            if (lparam)
                *(std::u16string*)lparam = UiCtlInstanceGet<T>(hdr)->DecodedText();
            return 0;
        case TEMPLATES_LIST_ITEM_MSG_GET_VALUE:
            ASSERTMSG(lparam, "errorDetected");
            *(u32*)lparam = UiCtlInstanceGet<T>(hdr)->Value();
            return 0;
        default:
            return UiCtlInstanceProc<T>(hdr, wparam, lparam);
    }
}

// The control shows the store path above a scrolling list of items. Each item's code holds its id
// and kind: 2 * id + 1 for a template, 2 * id for a folder, and 0 for "..". So template 7 is 15
// and folder 7 is 14, and the two cannot clash in one list.
class CTemplatesList final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t) override {
        const FrameId path = FrameCreate(m_frameId, LIST_PATH_STYLE, TEMPLATES_LIST_CHILD_PATH, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(path, LIST_PATH_TEXT_STYLE);
        const FrameId view = FrameCreate(m_frameId, LIST_TEMPLATES_VIEW_STYLE, TEMPLATES_LIST_CHILD_VIEW, UiCtlViewProc, 0, nullptr);
        FrameAddClass(view, UiCtlPanelProc, 0);
        // The page is the item list itself. It has to be set before Items() is asked for it on the
        // next line to attach the sorting.
        const CtlViewPage page{0, CtlFrameListSelectProc, 0};
        FrameSendMessage(view, CTL_VIEW_MSG_SET_PAGE, (uintptr_t)&page, 0);
        CtlFrameListSetSortHandler(Items(), TemplatesListCompareItems);
        for (const u32 msg : {UI_MSG_TEMPLATE_ADDED, UI_MSG_TEMPLATES_CHANGED, UI_MSG_TEMPLATES_READY})
            FrameRegisterBroadcast(m_frameId, msg);
    }
    void OnLayout(const FrameMsgLayout& layout) override {
        const FrameId path = FrameGetChild(m_frameId, TEMPLATES_LIST_CHILD_PATH);
        // The path line takes the height it measures and the view gets the rest. With a client 300
        // high and a path of 20, the view is 280 high, and the clamp keeps it from going negative
        // in a very small client.
        const float top = FrameMeasure(path, {layout.clientWidth, layout.clientHeight}).y;
        FrameSetRect(path, {0, 0}, {layout.clientWidth, top});
        const FrameVec2 size{layout.clientWidth, std::max(layout.clientHeight - top, 0.0f)};
        FrameSetRect(FrameGetChild(m_frameId, TEMPLATES_LIST_CHILD_VIEW), {0, top}, size);
        // The waiting box exists only while templates load. It gets the same rectangle as the
        // view, so it covers the list but not the path.
        if (const FrameId wait = FrameGetChild(m_frameId, TEMPLATES_LIST_CHILD_WAIT))
            FrameSetRect(wait, {0, top}, size);
    }
    void OnNotify(const NotifyParams& n) override {
        if (n.childId != TEMPLATES_LIST_CHILD_VIEW)
            return;
        if (n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.data) {
            // An item's own notification arrives wrapped: the outer one comes from the view, and
            // its data points to the inner one, whose child id is the item's code.
            const NotifyParams& item = *(const NotifyParams*)n.data;
            if (item.notifyId == LIST_ITEM_NOTIFY_OPEN)
                Open(item.childId);
            else if (item.notifyId == LIST_ITEM_NOTIFY_RESORT)
                FrameSendMessage(Items(), CTL_FRAMELIST_MSG_REPOSITION, item.childId, 0);
        } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            // An odd code is a template, so 15 reports that template 7 was left. Leaving a folder
            // or ".." is not passed on.
            if (n.data & 1)
                FrameNotifyParent(m_frameId, TEMPLATES_LIST_NOTIFY_LEFT, n.data / 2, 0);
        } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            // The selection lives on the stack, so the receiver has to copy what it needs before
            // the notification returns.
            const TemplatesListSelection selection{(u32)n.data / 2, (u32)n.data & 1};
            FrameNotifyParent(m_frameId, TEMPLATES_LIST_NOTIFY_SELECTED, (uintptr_t)&selection, 0);
        }
    }

    // The list is the view's current page and is asked for each time instead of being stored.
    FrameId Items() const {
        FrameId page = 0;
        FrameSendMessage(FrameGetChild(m_frameId, TEMPLATES_LIST_CHILD_VIEW), CTL_VIEW_MSG_GET_PAGE, 0, (uintptr_t)&page);
        return page;
    }
    const std::u16string& Path() const { return m_path; }

    TemplatesListSelection Selection() const {
        u32 code = 0;
        // No selection is told as a template of id 0, because id 0 without the template mark
        // already means "..".
        if (!CtlFrameListGetSelection(Items(), &code))
            return {0, 1};
        return {code / 2, code & 1};
    }
    // Enters a selected folder or ".."; with a template or nothing selected it does nothing, so
    // callers need not check first.
    void EnterSelected() {
        u32 code = 0;
        if (CtlFrameListGetSelection(Items(), &code) && !(code & 1))
            ChangeFolder(code);
    }
    void Select(const TemplatesListSelection& s) {
        const u32 code = 2 * s.id + (s.isTemplate ? 1 : 0);
        // At the top the path is a lone backslash and there is no ".." item, so asking for it
        // clears the selection.
        if (!s.id && !s.isTemplate && m_path.size() <= 1) {
            CtlFrameListClearSelection(Items());
            return;
        }
        // The wanted item may be gone or in another folder. Clearing then keeps the list from
        // showing an older choice as if it were the one asked for.
        if (CtlFrameListGetItemFrameId(Items(), code))
            CtlFrameListSelectItem(Items(), code);
        else
            CtlFrameListClearSelection(Items());
    }
    void SetTarget(u32 agent) {
        if (agent == m_target)
            return;
        m_target = agent;
        // The frames are gathered before any message is sent, because a new target can make an
        // item ask to be re-sorted, and walking a list whose order changes could skip or repeat
        // items.
        for (FrameId item : ItemFrames())
            FrameSendMessage(item, TEMPLATES_LIST_ITEM_MSG_SET_TARGET, agent, 0);
    }
    // ACCOUNT_TEMPLATE_TYPES itself is allowed and means no type, which empties the list.
    void SetType(u32 type) {
        ASSERTMSG(type <= ACCOUNT_TEMPLATE_TYPES, "templateType <= ACCOUNT_TEMPLATE_TYPES");
        if (type == m_type)
            return;
        m_type = type;
        // A waiting box belongs to the type it was made for. It is removed before Refresh, which
        // makes no new one while one is present.
        if (const FrameId wait = FrameGetChild(m_frameId, TEMPLATES_LIST_CHILD_WAIT))
            FrameDestroy(wait);
        if (type == ACCOUNT_TEMPLATE_TYPES)
            FrameSendMessage(Items(), CTL_FRAMELIST_MSG_DESTROY_ALL, 0, 0);
        else
            Refresh();
    }
    // Drops what is loaded and reads the store again. If the templates are ready at once the list
    // is filled here; otherwise a waiting box goes up, and OnReady fills the list when the
    // broadcast arrives.
    void Refresh() {
        if (m_type >= ACCOUNT_TEMPLATE_TYPES)
            return;
        AccountCliTemplateUnload(m_type);
        AccountCliTemplateLoad(m_type);
        SetPathText();
        if (AccountCliTemplateIsReady(m_type)) {
            Fill();
        } else if (!FrameGetChild(m_frameId, TEMPLATES_LIST_CHILD_WAIT)) {
            const TemplatesWaitCreateParam wait{m_type, 0};
            const FrameId box =
                FrameCreate(m_frameId, LIST_WAIT_STYLE, TEMPLATES_LIST_CHILD_WAIT, TemplatesWaitProc, (uintptr_t)&wait, nullptr);
            FrameSetZOrder(box, LIST_WAIT_Z);
        }
    }
    // The broadcast tells of every added template, so it is narrowed to the shown type, the local
    // store and the current folder. The last test skips one already listed, for which AddTemplate
    // would assert.
    void OnAdded(u32 templateId) {
        if (m_type < ACCOUNT_TEMPLATE_TYPES && AccountCliTemplateGetType(templateId) == m_type &&
            AccountCliTemplateGetStore(templateId) == ACCOUNT_TEMPLATE_STORE_LOCAL &&
            TemplatesListHolds(m_path.c_str(), templateId) &&
            !CtlFrameListGetItemFrameId(Items(), TemplatesListTemplateCode(templateId)))
            AddTemplate(templateId);
    }
    // Codes are built from the template's id, so no type or folder needs checking: a template that
    // is not in this list simply has no item.
    void OnRemoved(u32 templateId) {
        const u32 code = TemplatesListTemplateCode(templateId);
        if (CtlFrameListGetItemFrameId(Items(), code))
            FrameSendMessage(Items(), CTL_FRAMELIST_MSG_DESTROY_ITEM, code, 0);
    }
    void OnReady(u32 type) {
        if (type != m_type)
            return;
        // The box fades out over a quarter of a second and then destroys itself, while the list
        // beneath is filled at once.
        if (const FrameId wait = FrameGetChild(m_frameId, TEMPLATES_LIST_CHILD_WAIT))
            FrameFadeOpacity(wait, 1, 0, LIST_WAIT_FADE_SECONDS, FRAME_FADE_DESTROY);
        Fill();
    }

private:
    // Steps from each item's code to the next. `frame` is reset before every call, so it stays 0
    // when no item follows, and that ends the loop.
    std::vector<FrameId> ItemFrames() const {
        std::vector<FrameId> frames;
        const FrameId items = Items();
        FrameId frame = 0;
        u32 code = 0;
        CtlFrameListGetItem(items, CTL_FRAMELIST_FIRST, 0, &frame, &code);
        while (frame) {
            frames.push_back(frame);
            const u32 at = code;
            frame = 0;
            CtlFrameListGetItem(items, CTL_FRAMELIST_AFTER, at, &frame, &code);
        }
        return frames;
    }
    void SetPathText() {
        char16_t folder[TEMPLATES_PATH_CHARS] = {};
        AccountCliTemplateGetFolderOfType(m_type, folder, TEMPLATES_PATH_CHARS);
        // `m_path` brings its own leading backslash, so the type's folder and the path are joined
        // without adding one.
        CtlTextSetLiteral(FrameGetChild(m_frameId, TEMPLATES_LIST_CHILD_PATH), (folder + m_path).c_str());
    }
    // Rebuilds all the items, so item frames held from before are no longer valid afterwards. The
    // templates must be ready, which callers check or learn from the broadcast.
    void Fill() {
        ASSERTMSG(m_type != ACCOUNT_TEMPLATE_TYPES, "ACCOUNT_TEMPLATE_TYPES != m_templateType");
        ASSERTMSG(AccountCliTemplateIsReady(m_type), "AccountCliTemplateIsReady(m_templateType)");
        const FrameId items = Items();
        u32 selected = 0;
        // The selection is remembered by code, not by frame, because the frames are about to be
        // destroyed. It comes back only if the new contents have an item with the same code.
        const bool hadSelection = CtlFrameListGetSelection(items, &selected);
        FrameSendMessage(items, CTL_FRAMELIST_MSG_DESTROY_ALL, 0, 0);
        std::vector<TemplatesListEntry> entries;
        // No target is passed, since the refusal worked out there is not used here: each template
        // item judges itself once AddTemplate sends it the target.
        TemplatesListEntries(m_type, m_path.c_str(), 0, &entries);
        for (const TemplatesListEntry& e : entries) {
            if (e.kind == TEMPLATES_ENTRY_TEMPLATE)
                AddTemplate(e.id);
            else
                CtlFrameListAddItem(items, 0, TemplatesListFolderCode(e.id), TemplatesListFolderItemProc, e.id);
        }
        if (hadSelection && CtlFrameListGetItemFrameId(items, selected))
            CtlFrameListSelectItem(items, selected);
    }
    void AddTemplate(u32 templateId) {
        ASSERTMSG(templateId, "templateId");
        const FrameId items = Items();
        ASSERTMSG(!CtlFrameListGetItemFrameId(items, TemplatesListTemplateCode(templateId)),
                  "!CtlFrameListGetItemFrameId(templatesListFrameId, childCode)");
        const FrameId item = CtlFrameListAddItem(items, 0, TemplatesListTemplateCode(templateId),
                                                 TemplatesListTemplateItemProc, templateId);
        // The item had no target while it was created, so it may turn out to be refused only now
        // and then asks to be moved to its proper place.
        FrameSendMessage(item, TEMPLATES_LIST_ITEM_MSG_SET_TARGET, m_target, 0);
    }
    // A double click: a template is opened by the owner; a folder or ".." is entered.
    void Open(u32 code) {
        if (code & 1) {
            // The owner receives the item's code here, 2 * id + 1, and not the bare id that the
            // "left" notification carries.
            FrameNotifyParent(m_frameId, TEMPLATES_LIST_NOTIFY_OPEN, code, 0);
            return;
        }
        // Kept aside because the frame has to be checked once the folder change has run, and the
        // object may no longer be there to ask.
        const FrameId self = m_frameId;
        ChangeFolder(code);
        if (FrameIsValid(self))
            FrameNotifyParent(self, TEMPLATES_LIST_NOTIFY_LEFT, 0, 0);
    }
    void ChangeFolder(u32 code) {
        ASSERTMSG(!(code & 1), "!(childCode & 0x1)");
        const FrameId item = CtlFrameListGetItemFrameId(Items(), code);
        if (!item)
            return;
        // The entry is a copy made before the list is refilled, so it does not matter that Fill
        // destroys the item it came from. A refused move leaves both path and items as they were.
        if (!TemplatesListChangeFolder(&m_path, ListEntryOf(item)))
            return;
        SetPathText();
        // If the templates are still loading, only the path changes now; the fill that follows the
        // ready broadcast then uses the new folder.
        if (m_type < ACCOUNT_TEMPLATE_TYPES && AccountCliTemplateIsReady(m_type))
            Fill();
    }

    // Starts and ends with a backslash at all times, so at the top it is a single one. Select
    // relies on that when it tests the length.
    std::u16string m_path = u"\\";
    u32 m_target = 0;
    // One past the last valid type, meaning that no type has been set. Refresh and OnAdded do
    // nothing in that state.
    u32 m_type = ACCOUNT_TEMPLATE_TYPES;
};

// Reads a broadcast's payload: `wparam` points to its words and `lparam` says how many there are.
// Null comes back when there is no first word, so callers may read words[0] after a plain test.
const uintptr_t* ListWords(uintptr_t wparam, uintptr_t lparam) {
    return wparam && lparam >= 1 ? reinterpret_cast<const uintptr_t*>(wparam) : nullptr;
}

class TemplatesWait final : public UiCtlInstanceBase {
public:
    static FrameProc BaseProc() { return UiCtlTipProc; }
    void OnCreate(uintptr_t createParam) override {
        ASSERTMSG(createParam, "msg.createParam");
        const auto& param = *reinterpret_cast<const TemplatesWaitCreateParam*>(createParam);
        ASSERTMSG(param.type < ACCOUNT_TEMPLATE_TYPES, "m_templateType < ACCOUNT_TEMPLATE_TYPES");
        ASSERTMSG(param.waitType < TEMPLATES_WAIT_TYPES, "m_waitType < TEMPLATES_WAIT_TYPES");
        // Copied because the pointer leads to the creator's memory: Refresh, for one, passes a
        // struct from its own stack.
        m_param = param;
    }

private:
    TemplatesWaitCreateParam m_param{};
};

// The tooltip of a template item: a passive summary of the template for the target.
class TemplatesTip final : public UiCtlInstanceBase {
public:
    void OnCreate(uintptr_t createParam) override {
        ASSERTMSG(createParam, "msg.createParam");
        const auto& param = *reinterpret_cast<const TemplatesTipCreateParam*>(createParam);
        ASSERTMSG(param.templateId, "createParam.templateId");
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        FrameAddClass(m_frameId, UiCtlTipProc, 0);
        const FrameId summary = FrameCreate(m_frameId, TIP_SUMMARY_STYLE, 0, TemplatesSummaryProc, 0, nullptr);
        // The target goes first, so the summary already knows whom to judge against when it is
        // told which template to show.
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_TARGET, param.targetAgent, 0);
        FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SHOW_TEMPLATE, param.templateId, 0);
    }
    void OnMeasure(FrameMsgMeasure& measure) override {
        // The summary, created with child code 0, is the only content, so the tip takes exactly
        // its size.
        const FrameVec2 size = FrameMeasure(FrameGetChild(m_frameId, 0), {measure.maxWidth, measure.maxHeight});
        measure.answer[0] = size.x;
        measure.answer[1] = size.y;
    }
};

}  // namespace

i32 TemplatesTipProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<TemplatesTip>(hdr, wparam, lparam);
}

// Gives the list control its answer as 1 when `a` belongs after `b`. Both entries are read from
// the frames on each call, so the order follows the items' present state.
u32 TemplatesListCompareItems(FrameId a, FrameId b) {
    return TemplatesListSortsAfter(ListEntryOf(a), ListEntryOf(b)) ? 1 : 0;
}

i32 TemplatesListFolderItemProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return ListItemDispatch<TemplatesListFolderItem>(hdr, wparam, lparam);
}

i32 TemplatesListTemplateItemProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        // Handled here and not in the shared dispatch because folder items have no target; the
        // same message sent to one of those falls through to the general procedure.
        case TEMPLATES_LIST_ITEM_MSG_SET_TARGET:
            UiCtlInstanceGet<TemplatesListTemplateItem>(hdr)->SetTarget((u32)wparam);
            return 0;
        case UI_MSG_TEMPLATE_UPDATED:
            // The first word is the id of the updated template. For the profession broadcast
            // below, it is the agent.
            if (const uintptr_t* words = ListWords(wparam, lparam))
                UiCtlInstanceGet<TemplatesListTemplateItem>(hdr)->OnTemplateUpdated((u32)words[0]);
            return 0;
        case UI_MSG_PROFESSION_BITS:
            if (const uintptr_t* words = ListWords(wparam, lparam))
                UiCtlInstanceGet<TemplatesListTemplateItem>(hdr)->OnProfessionBits((u32)words[0]);
            return 0;
        default:
            return ListItemDispatch<TemplatesListTemplateItem>(hdr, wparam, lparam);
    }
}

i32 TemplatesListProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    switch (hdr.msgId) {
        case TEMPLATES_LIST_MSG_GET_PATH:
            // The buffer at `wparam` must hold TEMPLATES_PATH_CHARS characters.
            // TemplatesListChangeFolder keeps the path shorter than that, so it is copied whole.
            if (wparam)
                StrCopy((char16_t*)wparam, UiCtlInstanceGet<CTemplatesList>(hdr)->Path().c_str(), TEMPLATES_PATH_CHARS);
            return 0;
        case TEMPLATES_LIST_MSG_GET_SELECTION:
            if (wparam)
                *(TemplatesListSelection*)wparam = UiCtlInstanceGet<CTemplatesList>(hdr)->Selection();
            return 0;
        case TEMPLATES_LIST_MSG_ENTER_SELECTED:
            UiCtlInstanceGet<CTemplatesList>(hdr)->EnterSelected();
            return 0;
        case TEMPLATES_LIST_MSG_REFRESH:
            UiCtlInstanceGet<CTemplatesList>(hdr)->Refresh();
            return 0;
        case TEMPLATES_LIST_MSG_SELECT:
            if (wparam)
                UiCtlInstanceGet<CTemplatesList>(hdr)->Select(*(const TemplatesListSelection*)wparam);
            return 0;
        case TEMPLATES_LIST_MSG_SET_TARGET:
            UiCtlInstanceGet<CTemplatesList>(hdr)->SetTarget((u32)wparam);
            return 0;
        case TEMPLATES_LIST_MSG_SET_TYPE:
            UiCtlInstanceGet<CTemplatesList>(hdr)->SetType((u32)wparam);
            return 0;
        case UI_MSG_TEMPLATE_ADDED:
            if (const uintptr_t* words = ListWords(wparam, lparam))
                UiCtlInstanceGet<CTemplatesList>(hdr)->OnAdded((u32)words[0]);
            return 0;
        // This broadcast is taken as a removal: the template named by the first word loses its
        // item if it has one.
        case UI_MSG_TEMPLATES_CHANGED:
            if (const uintptr_t* words = ListWords(wparam, lparam))
                UiCtlInstanceGet<CTemplatesList>(hdr)->OnRemoved((u32)words[0]);
            return 0;
        case UI_MSG_TEMPLATES_READY:
            if (const uintptr_t* words = ListWords(wparam, lparam))
                UiCtlInstanceGet<CTemplatesList>(hdr)->OnReady((u32)words[0]);
            return 0;
        default:
            return UiCtlInstanceProc<CTemplatesList>(hdr, wparam, lparam);
    }
}

i32 TemplatesWaitProc(const FrameMsgHeader& hdr, uintptr_t wparam, uintptr_t lparam) {
    return UiCtlInstanceProc<TemplatesWait>(hdr, wparam, lparam);
}
